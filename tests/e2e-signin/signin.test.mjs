// The player's way in on the real program (loopback build), driven by keyboard where a player would:
// from an empty keyring the sign-in screen, "Discord로 로그인" opening the link page (the test build records
// opened addresses instead of starting a browser), the deep link of a second start, the no_mc_link dialog,
// the Microsoft device code (countdown, copy to the clipboard), its approval and the link confirmation,
// into the frame; then a pair mismatch routed to a relink (its first device code cancelled), the gate
// screens, and a second start of the program that opens straight on the frame. Screens are compared with
// committed screenshots.
// Fakes: the Microsoft services (program) and the community API (in this process). Real keyring.
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { KEY, fakeControl, pressKeys, startLauncher, startMicrosoftFake, tabRound, unlockKeyring, waitFor } from "../e2e/harness.mjs";
import { lineBreaks } from "../ui/lineBreaks.mjs";
import { matchScreenshot, settlePage } from "../ui/screenshots.mjs";
import { startCommunity } from "./community.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const artefacts = join(here, "artefacts");
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const openedFile = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "opened-urls.txt");
const TOKEN = "qvl-signin-e2e-5a1f";
const PLAYER = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" }; // the Microsoft fake's player
const OTHER = { mcUuid: "ffffffffffffffffffffffffffffffff", mcUsername: "QvAlex" };

const microsoft = (path) => fakeControl(signInPort, "POST", path);

let community;
let microsoftFake;
let l;

async function startProgram() {
  const launcher = await startLauncher();
  await launcher.command("POST", "/window/rect", { width: 1100, height: 760 });
  return launcher;
}

before(async () => {
  microsoftFake = await startMicrosoftFake(signInPort, caDir);
  await unlockKeyring();
  community = await startCommunity({ port, caDir, token: TOKEN });
  l = await startProgram();
});

after(async () => {
  await l?.stop();
  microsoftFake?.kill("SIGTERM");
  await community?.close();
});

// ---- reading and driving the page

const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
const shows = (selector, what, ms) => until(() => text(selector), what ?? selector, ms);
const gone = (selector, what) => until(async () => (await text(selector)) === null, what ?? `${selector} to go`);
const dialogTitle = () => text('[role="dialog"] .lcr-dialog-title');
const opened = () => (existsSync(openedFile) ? readFileSync(openedFile, "utf8").split("\n").filter(Boolean) : []);

const keys = (...sequence) => pressKeys(l, ...sequence);
// The focused element's text, and whether it shows the focus ring.
const focused = () =>
  l.script(
    `const el = document.activeElement;
     return el && el !== document.body
       ? { text: el.textContent.trim(), ring: el.matches(":focus-visible") && getComputedStyle(el).boxShadow !== "none" }
       : null;`,
  );
// Tabs until the element with that text has the focus (at most `limit` presses); focus reached by Tab shows
// its ring (a dialog's first button focused on opening needs no press).
async function tabTo(label, limit = 12) {
  for (let i = 0; i < limit; i++) {
    const f = await focused();
    if (f?.text === label) {
      if (i > 0) assert.equal(f.ring, true, `"${label}" shows its focus ring`);
      return;
    }
    await keys(KEY.tab);
  }
  assert.fail(`Tab never reached "${label}" (focus on ${JSON.stringify(await focused())})`);
}
// A dialog that is still popping in can move the focus after the Tab; its animation ends first.
async function press(label) {
  await settlePage(l);
  await tabTo(label);
  await keys(KEY.enter);
}
// Every control of the screen shows its focus ring when Tab reaches it; the one named among them.
async function everyControlShowsFocus(name) {
  const stops = await tabRound(l);
  assert.ok(stops.includes(name), `"${name}" among ${stops.join(", ")}`);
}
// Presses the mouse on the overlay's top left corner and releases it over an element of the dialog.
async function dragFromOverlayTo(selector) {
  const to = await l.script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [selector],
  );
  const actions = [
    { type: "pointerMove", x: 8, y: 8, origin: "viewport", duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", x: to.x, y: to.y, origin: "viewport", duration: 100 },
    { type: "pointerUp", button: 0 },
  ];
  await l.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  await l.command("DELETE", "/actions");
}
// The stage's and the sign-in screen's picture is drawn at random for each start: left out of the comparison.
async function screenshot(name) {
  await settlePage(l);
  await matchScreenshot(l, artefacts, name, { mask: [".lcr-stage-art"] });
}

// ---- the walk

test("from an empty keyring: the sign-in screen, and Discord로 로그인 opens the link page", async () => {
  assert.equal(await shows(".lcr-auth .lcr-auth-title", "the sign-in screen"), "로그인");
  assert.equal(await text('.lcr-auth-step[aria-current="step"]'), "1Discord");
  await screenshot("sign-in");
  await everyControlShowsFocus("Discord로 로그인");

  await press("Discord로 로그인");
  const link = await until(() => opened().find((u) => u.includes("/launcher/link?state=")), "the link page to open");
  assert.match(link, new RegExp(`^https://localhost:${port}/launcher/link\\?state=[0-9a-f]{32}$`));
  assert.equal(await shows(".lcr-auth-title--wait"), "브라우저에서 로그인 중");
  await screenshot("sign-in-waiting");
  await everyControlShowsFocus("브라우저 다시 열기");

  // "브라우저 다시 열기" opens the same page again.
  await press("브라우저 다시 열기");
  await until(() => opened().filter((u) => u === link).length === 2, "the link page to open again");

  const state = new URL(link).searchParams.get("state");
  const second = await l.startAgain([`ostrel-launcher://auth/callback?token=${TOKEN}&state=${state}`]);
  assert.equal(second.code, 0, second.stderr);
});

test("the member has no Minecraft account: the no_mc_link dialog leads to the Microsoft sign-in", async () => {
  assert.equal(await until(dialogTitle, "the no_mc_link dialog"), "연결된 Minecraft 계정이 없습니다");
  assert.ok(await text(".lcr-topbar"), "the frame stands behind the dialog");
  await screenshot("no-mc-link");
  // Its Korean text breaks between words, at the window's size and in a narrower window.
  for (const width of [1100, 900]) {
    await l.command("POST", "/window/rect", { width, height: 760 });
    await until(async () => (await l.script("return innerWidth")) === width, `a ${width} px wide window`);
    assert.deepEqual(await lineBreaks(l, ['[role="dialog"]']), { split: [], rules: [] }, `at ${width} px`);
  }
  await l.command("POST", "/window/rect", { width: 1100, height: 760 });
  await until(async () => (await l.script("return innerWidth")) === 1100, "the window's size again");
  // The dialog holds the focus: its first button.
  assert.equal((await focused())?.text, "Microsoft 계정으로 로그인");
  await everyControlShowsFocus("Microsoft 계정으로 로그인");
  await press("Microsoft 계정으로 로그인");
});

test("the device code: the fake's code, a running countdown and 복사 to the clipboard", async () => {
  assert.equal(await shows(".lcr-auth-code-value", "the device code"), "QVTEST-42");
  assert.equal(await text('.lcr-auth-step[aria-current="step"]'), "2Microsoft");
  assert.equal(await text(".lcr-auth-step--done"), "Discord");
  const first = await text(".lcr-auth-foot span");
  assert.match(first, /^남은 시간 1[45]:[0-5]\d$/);
  await until(async () => (await text(".lcr-auth-foot span")) !== first, "the countdown to move", 3000);
  await screenshot("device-code");
  await everyControlShowsFocus("복사");

  await press("복사");
  assert.equal((await focused())?.text, "복사됨");
  const clip = await l.runInSession(process.env.QV_XCLIP, ["-o", "-selection", "clipboard"]);
  assert.equal(clip.stdout, "QVTEST-42");
});

test("the approved sign-in asks to confirm the link, and the frame shows the signed-in member", async () => {
  await microsoft("/__approve");
  assert.equal(await until(dialogTitle, "the link confirmation", 20000), "Minecraft 계정 연결");
  assert.equal(await text(".lcr-pair-grid"), "Quorvane 계정큐보MinecraftQvSteve");
  await screenshot("confirm-link");
  assert.equal((await focused())?.text, "연결");
  await everyControlShowsFocus("연결");
  await press("연결");
  await until(async () => (await dialogTitle()) === null, "the dialog to close");
  assert.ok(community.log.includes(`POST auto-link ${JSON.stringify(PLAYER)}`), community.log.join("\n"));
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "플레이");
  assert.equal(await l.script('return document.querySelector(".lcr-topbar-points").getAttribute("aria-label")'), "보유 포인트 12,500P");
  await screenshot("frame");
  await everyControlShowsFocus("게임 시작");
});

test("keyboard: the top bar's tabs and pages, with a visible focus", async () => {
  await press("인벤토리");
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "인벤토리");
  await keys([KEY.shift, KEY.tab]);
  assert.equal((await focused())?.text, "상점");
  await keys(KEY.enter);
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "상점");
  await keys([KEY.shift, KEY.tab], KEY.enter);
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "플레이");
});

async function reloadInterface() {
  await l.script("window.__before = true; location.reload(); return true");
  await until(
    () => l.script("return !window.__before && document.readyState === 'complete'").catch(() => false),
    "the interface to load again",
  );
}

test("a pair mismatch from the community's answer routes to a relink", async () => {
  community.link = OTHER;
  await reloadInterface();
  assert.equal(await until(dialogTitle, "the pair mismatch dialog"), "계정 불일치");
  assert.equal(await text(".lcr-pair-grid"), "Quorvane에 연결QvAlex이 PC 로그인QvSteve");
  await screenshot("pair-mismatch");
  await everyControlShowsFocus("QvSteve로 연결 변경");
  // A press on the overlay released over the dialog's text is no click on the overlay: the dialog stays.
  await dragFromOverlayTo(".lcr-pair-grid");
  assert.equal(await dialogTitle(), "계정 불일치");
  // Escape puts it away for this run of the interface.
  await keys(KEY.escape);
  await gone('[role="dialog"]', "the dismissed dialog");
  await reloadInterface();
  assert.equal(await until(dialogTitle, "the pair mismatch dialog again"), "계정 불일치");
  await press("QvSteve로 연결 변경");

  // A relink whose device code is cancelled proved no account: the mismatch comes back, with nothing to
  // confirm and no link request.
  assert.equal(await shows(".lcr-auth-code-value", "the relink's device code"), "QVTEST-42");
  await press("취소");
  assert.equal(await until(dialogTitle, "the pair mismatch dialog after the cancel"), "계정 불일치");
  await settlePage(l);
  assert.equal(await dialogTitle(), "계정 불일치");
  assert.ok(!community.log.some((line) => line.startsWith("POST relink-mc")), community.log.join("\n"));
  await press("QvSteve로 연결 변경");

  assert.equal(await shows(".lcr-auth-code-value", "the relink's device code"), "QVTEST-42");
  await microsoft("/__approve");
  assert.equal(await until(dialogTitle, "the relink confirmation", 20000), "Minecraft 계정 변경");
  // The account linked until now comes first, then the one this sign-in proved.
  assert.equal(await text(".lcr-pair-grid"), "Quorvane 계정큐보MinecraftQvAlex → QvSteve");
  assert.equal(await text(".lcr-pair-grid .lcr-muted"), "QvAlex");
  await press("QvSteve로 변경");
  await until(async () => (await dialogTitle()) === null, "the relink to finish");
  assert.ok(community.log.includes(`POST relink-mc ${JSON.stringify(PLAYER)}`), community.log.join("\n"));
  assert.deepEqual(community.link, PLAYER);
});

test("the gate: force_update blocks everything, closed maintenance blocks, policy maintenance does not", async (t) => {
  // The next start must find the service open and the pair matching, whatever happens here.
  t.after(() => {
    community.link = PLAYER;
    community.gate = { latest: "0.1.34", minSupported: "0.1.0", maintenance: false };
  });
  community.link = OTHER; // a mismatch that the gate screen must keep hidden
  community.gate = { latest: "0.2.0", minSupported: "0.2.0", maintenance: false };
  await reloadInterface();
  assert.equal(await shows(".lcr-gate-title", "the forced update"), "업데이트 필요");
  // the program's own version joins the line once the shell has answered
  await until(async () => (await text(".lcr-gate-versions")) === "0.1.34→0.2.0", "the version line");
  assert.equal(await text('[role="dialog"]'), null);
  assert.equal(await text(".lcr-topbar-tabs"), null);
  await screenshot("gate-update");
  await everyControlShowsFocus("업데이트");
  const before = opened().length;
  await press("업데이트");
  await until(() => opened().length === before + 1, "the download page to open");
  assert.equal(opened().at(-1), `https://localhost:${port}/download`);

  community.link = PLAYER;
  community.gate = { latest: "0.1.34", minSupported: "0.1.0", maintenance: true, maintenanceMessage: "서버 점검 중입니다.\n21시에 열립니다.", maintenanceReason: "other" };
  await reloadInterface();
  assert.equal(await shows(".lcr-gate-title", "the maintenance screen"), "점검 중");
  assert.equal(await text(".lcr-gate-message"), "서버 점검 중입니다.\n21시에 열립니다.");
  await screenshot("gate-maintenance");
  await everyControlShowsFocus("다시 확인");

  community.gate = { ...community.gate, maintenanceReason: "policy" };
  await press("다시 확인");
  await shows(".lcr-topbar-tabs", "the frame after the policy maintenance");
  assert.equal(await text(".lcr-gate"), null);
  // The Play page reports it: the stage's chip, the message above a muted "점검 중" in place of the start.
  assert.equal(await shows(".lcr-stage-chip--warn", "the maintenance chip"), "점검 중");
  assert.equal(await text(".lcr-cta-note--strong"), "서버 점검 중입니다.\n21시에 열립니다.");
  assert.deepEqual(await l.script("const b = document.querySelector('.lcr-cta-main--muted'); return b && [b.textContent, b.disabled]"), ["점검 중", true]);
  await screenshot("gate-policy");
});

test("a second start of the program opens straight on the frame", async () => {
  await l.stop();
  l = await startProgram();
  await shows(".lcr-topbar-tabs", "the frame");
  assert.equal(await text(".lcr-auth"), null);
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "플레이");
});
