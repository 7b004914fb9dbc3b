// The Settings and Account pages on the real program's frame (loopback build), signed in against the
// sign-in walk's fakes. Settings, driven by keyboard with a visible focus: the memory slider, the Java
// path and game folder fields and the auto-join switch; a change reaches settings.json after the pause, a
// change made just before the window closes reaches it too, and a second start shows what was written.
// Account: the three connection rows with the chips the community's pair and whitelist answers give, and
// each action reaching the account controller (the mismatch dialog brought back by "해결" and its relink,
// the Microsoft log-out behind its confirmation, the log-out of everything). A page whose script or style sheet
// the program cannot serve shows its own failure face in the frame, and its retry shows it, styled, once the
// file is back.
// Fakes: the Microsoft services (program) and the community API (in this process). Real keyring.
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import {
  KEY as KEYS,
  fakeControl,
  focusedControl,
  pressKeys,
  runProgram,
  startLauncher,
  startMicrosoftFake,
  waitFor,
} from "../e2e/harness.mjs";
import { startCommunity, startSignedIn } from "../e2e-signin/community.mjs";
import { matchScreenshot, settlePage } from "../ui/screenshots.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const artefacts = join(here, "artefacts");
const settingsFile = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "settings.json");
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const KEY = { ...KEYS, space: "\uE00D", right: "\uE014" };
const TOKEN = "qvl-pages-e2e-3b9e";
const PLAYER = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" }; // the Microsoft fake's player
const OTHER = { mcUuid: "ffffffffffffffffffffffffffffffff", mcUsername: "QvAlex" };

let microsoftFake;
let community;
let l;

async function startProgram(env = {}) {
  const launcher = await startLauncher({ env });
  await launcher.command("POST", "/window/rect", { width: 1100, height: 900 });
  return launcher;
}

before(async () => {
  microsoftFake = await startMicrosoftFake(signInPort, caDir);
  community = await startCommunity({ port, caDir, token: TOKEN });
  community.link = PLAYER;
  await startSignedIn({ signInPort, token: TOKEN });
  l = await startProgram();
});
after(async () => {
  await l?.stop();
  microsoftFake?.kill("SIGTERM");
  await community?.close();
});

// ---- reading and driving the page

const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const attribute = (selector, name) =>
  l.script("return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null", [selector, name]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
const shows = (selector, what, ms) => until(() => text(selector), what ?? selector, ms);
const becomes = (selector, want, ms) => until(async () => (await text(selector)) === want, `${selector} = ${want}`, ms);
const settings = () => (existsSync(settingsFile) ? JSON.parse(readFileSync(settingsFile, "utf8")) : null);
const dialogTitle = () => text('[role="dialog"] .lcr-dialog-title');
const keyring = async (user) =>
  (await runProgram("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", user])).out;

const keys = (...sequence) => pressKeys(l, ...sequence);
const type = (s) => keys(...s);
const focused = () => focusedControl(l);
// Tabs (backwards with Shift) until the element with that name has the focus, and checks its ring.
async function tabTo(name, { back = false, limit = 40 } = {}) {
  for (let i = 0; i < limit; i++) {
    const f = await focused();
    if (f?.name === name) {
      assert.equal(f.ring, true, `"${name}" shows its focus ring`);
      return;
    }
    await keys(back ? [KEY.shift, KEY.tab] : KEY.tab);
  }
  assert.fail(`Tab never reached "${name}" (focus on ${JSON.stringify(await focused())})`);
}
// A dialog that is still popping in can move the focus after the Tab; its animation ends first.
async function press(name) {
  await settlePage(l);
  await tabTo(name);
  await keys(KEY.enter);
}
// Presses the button of that text inside the element (for the buttons of one row among others of the
// same text).
const pressIn = (selector, label) =>
  l.script(
    `const b = [...document.querySelectorAll(arguments[0] + " button")].find((x) => x.textContent.trim() === arguments[1]);
     if (b) b.click();
     return !!b;`,
    [selector, label],
  );
const ended = (pid) => {
  try {
    process.kill(pid, 0);
    return false;
  } catch {
    return true;
  }
};
const openSettings = async () => {
  await shows(".lcr-topbar-tabs", "the signed-in frame", 20000);
  await press("설정");
  return shows(".lcr-settings-ram-value", "the settings");
};

// ---- Settings

test("Settings in the frame: the stored settings, the slider's range, the version and the sections", async () => {
  assert.equal(await openSettings(), "4 GB");
  await becomes(".lcr-settings-version-num", "0.1.34");
  assert.equal(await text(".lcr-settings-nav-item--active"), "게임");
  const range = ["min", "max", "step"].map((a) => attribute(".lcr-settings-range", a));
  assert.deepEqual(await Promise.all(range), ["1024", "16384", "512"]);
  await settlePage(l);
  await matchScreenshot(l, artefacts, "settings");
  await press("런처");
  assert.equal(await text(".lcr-settings-nav-item--active"), "런처");
  assert.equal(await attribute(".lcr-settings-nav-item--active", "aria-current"), "true");
});

test("a change made by keyboard is in settings.json after the pause", async () => {
  await tabTo("메모리");
  await keys(KEY.right, KEY.right);
  assert.equal(await text(".lcr-settings-ram-value"), "5 GB");
  assert.equal(await attribute(".lcr-settings-range", "aria-valuetext"), "5 GB");
  const written = await until(() => settings()?.ramMb === 5120 && settings(), "ramMb in settings.json", 5000);
  assert.deepEqual(written, { ramMb: 5120, javaPath: null, gameDir: null, language: "ko", autoJoinServer: true });
  await shows(".lcr-settings-status .badge--ok", "저장됨");
});

test("the Java path and the game folder are typed into their fields and stored without the blanks at their ends", async () => {
  await press("변경"); // the Java row's: its field takes the focus
  assert.equal((await focused())?.name, "Java 경로");
  await type(" /opt/jdk-21/bin/java ");
  await until(() => settings()?.javaPath === "/opt/jdk-21/bin/java", "javaPath in settings.json", 5000);

  await press("변경"); // now the game folder's
  assert.equal((await focused())?.name, "게임 폴더");
  await type("/srv/mc games");
  await until(() => settings()?.gameDir === "/srv/mc games", "gameDir in settings.json", 5000);
  await press("완료");
  assert.equal(await text(".lcr-settings-path"), "/srv/mc games");
});

test("closing the window 100 ms after a change keeps it", async () => {
  await tabTo("서버 자동 접속", { back: true });
  await keys(KEY.space);
  assert.equal(await attribute('[role="switch"]', "aria-checked"), "false");
  await new Promise((r) => setTimeout(r, 100));
  const pid = l.pid;
  await l.closeWindow().catch(() => {});
  await until(() => ended(pid), "the program to end", 10000);
  assert.equal(settings()?.autoJoinServer, false);
  await l.stop();
});

test("a second start shows what was written", async () => {
  l = await startProgram();
  assert.equal(await openSettings(), "5 GB");
  assert.equal(await attribute('[role="switch"]', "aria-checked"), "false");
  assert.equal(await l.script('return document.querySelector("[aria-label=\'Java 경로\']")?.value'), "/opt/jdk-21/bin/java");
  assert.equal(await text(".lcr-settings-path"), "/srv/mc games");
  assert.deepEqual(settings(), {
    ramMb: 5120,
    javaPath: "/opt/jdk-21/bin/java",
    gameDir: "/srv/mc games",
    language: "ko",
    autoJoinServer: false,
  });
});

// ---- Account

// Each row as "label | value | chip | buttons".
const rows = () =>
  l.script(
    `return [...document.querySelectorAll(".lcr-account-row")].map((r) =>
       [...r.children].map((c, i) => i === 3 ? [...c.querySelectorAll("button")].map((b) => b.textContent).join(",") : c.textContent).join(" | "));`,
  );
async function refreshAccount() {
  await pressIn(".lcr-account-foot", "새로고침");
  await becomes(".lcr-account-foot button", "새로고침");
}

test("the Account page's rows follow the community's pair and whitelist answers", async () => {
  await l.script('document.querySelector(".lcr-topbar-avatar").click(); return true');
  await shows(".lcr-account-table", "the Account page");
  const cases = [
    {
      name: "paired and whitelisted",
      set: () => Object.assign(community, { link: PLAYER, whitelisted: ["main"] }),
      rows: ["Discord | 큐보 | 연결됨 | 로그아웃", "Microsoft | QvSteve0f3c…e2a4 | 연결됨 | 로그아웃,계정 변경", "화이트리스트 |  | 승인 | "],
    },
    {
      name: "not whitelisted",
      set: () => Object.assign(community, { whitelisted: [] }),
      rows: ["Discord | 큐보 | 연결됨 | 로그아웃", "Microsoft | QvSteve0f3c…e2a4 | 연결됨 | 로그아웃,계정 변경", "화이트리스트 |  | 대기 | "],
    },
    {
      name: "another Minecraft account linked",
      set: () => Object.assign(community, { link: OTHER, whitelisted: ["main"] }),
      rows: ["Discord | 큐보 | 연결됨 | 로그아웃", "Microsoft | QvSteve0f3c…e2a4 | 다른 계정 | 해결", "화이트리스트 |  | 승인 | "],
    },
  ];
  for (const c of cases) {
    c.set();
    await refreshAccount();
    await until(async () => JSON.stringify(await rows()) === JSON.stringify(c.rows), `${c.name}: ${JSON.stringify(await rows())}`);
  }
});

test("해결 brings the dismissed mismatch dialog back, and its choice relinks", async () => {
  assert.equal(await until(dialogTitle, "the pair mismatch dialog"), "계정 불일치");
  await keys(KEY.escape);
  await becomes('[role="dialog"]', null);
  assert.ok(await pressIn(".lcr-account-table", "해결"));
  assert.equal(await until(dialogTitle, "the dialog again"), "계정 불일치");
  await press("QvSteve로 연결 변경");
  assert.equal(await shows(".lcr-auth-code-value", "the relink's device code"), "QVTEST-42");
  await fakeControl(signInPort, "POST", "/__approve");
  assert.equal(await until(dialogTitle, "the relink confirmation", 20000), "Minecraft 계정 변경");
  await press("QvSteve로 변경");
  await becomes('[role="dialog"]', null, 20000);
  assert.ok(community.log.includes(`POST relink-mc ${JSON.stringify(PLAYER)}`), community.log.join("\n"));
  await until(async () => (await rows())[1]?.includes("| 연결됨 |"), "the Microsoft row matched again");
});

test("the Microsoft log-out asks first, then ends the Microsoft sign-in only", async () => {
  // The first "로그아웃" of the table is Discord's; the Microsoft row's is pressed through its row.
  const pressMsLogout = () => pressIn(".lcr-account-row:nth-child(2)", "로그아웃");
  assert.ok(await pressMsLogout());
  assert.equal(await until(dialogTitle, "the Microsoft log-out dialog"), "Microsoft 로그아웃");
  assert.equal(await text(".lcr-pair-grid"), "이 PC 로그인 해제QvSteveQuorvane 연결 유지QvSteve");
  await press("취소");
  await becomes('[role="dialog"]', null);
  assert.match(await keyring("ms-refresh-token"), /^msrt-/);

  assert.ok(await pressMsLogout());
  await until(dialogTitle, "the dialog again");
  await press("로그아웃");
  // Only the Microsoft sign-in ends: its token goes, the community's stays.
  await until(async () => (await keyring("ms-refresh-token")) === "", "the Microsoft token to go");
  assert.equal(await keyring("launcher-token"), TOKEN);
  await until(async () => !(await rows())[1]?.includes("| 연결됨 |"), "the Microsoft row to leave 연결됨");
});

// ---- A page that cannot be fetched

// Starts the program, signed in, on a copy of the interface build from which the file of that name is taken
// away; answers the function that puts it back.
async function startWithout(t, name, what) {
  const copy = mkdtempSync(join(tmpdir(), "qv-ui-"));
  t.after(() => rmSync(copy, { recursive: true, force: true }));
  cpSync(process.env.QV_UI_DIST, copy, { recursive: true });
  const file = readdirSync(join(copy, "assets")).find((f) => name.test(f));
  assert.ok(file, what);
  const [present, away] = [join(copy, "assets", file), join(copy, file)];
  renameSync(present, away);
  await l.stop();
  await startSignedIn({ signInPort, token: TOKEN }); // signed in to Microsoft again for a start on the frame
  l = await startProgram({ QV_UI_FILES_DIR: copy });
  await shows(".lcr-topbar-tabs", "the signed-in frame", 20000);
  await l.script("window.__sameWindow = true; return true");
  return () => renameSync(away, present);
}
const failureFace = (what) => shows(".lcr-main .lcr-empty-centered-message", what);
async function sameWindowNoCrash() {
  assert.equal(await l.script("return window.__sameWindow === true"), true, "the window was never reloaded");
  assert.equal(await l.script("return document.body.textContent.includes(arguments[0])", ["화면을 그리는 중 문제가 생겼습니다."]), false);
}

test("a page whose file is missing shows its own failure face in the frame; 다시 시도 shows it once the file is back", async (t) => {
  const putBack = await startWithout(t, /^SettingsPage-[\w-]+\.js$/, "the Settings page has a file of its own");

  await press("설정");
  assert.equal(await failureFace("the page's failure face"), "화면을 불러오지 못했습니다.");
  assert.ok(await text(".lcr-topbar-tabs"), "the top bar stays");
  assert.equal(await text(".lcr-settings-ram-value"), null);
  // The other pages still open; back on Settings its face is there again.
  await press("플레이");
  await shows(".lcr-play", "the Play page");
  await press("설정");
  await failureFace("the failure face again");

  putBack();
  await press("다시 시도");
  assert.equal(await shows(".lcr-settings-ram-value", "the Settings page after the retry"), "5 GB");
  await sameWindowNoCrash();
});

test("a page whose style sheet is missing shows its own failure face in the frame; 다시 시도 shows it styled once the sheet is back", async (t) => {
  // The sheet is missing from the start: the fetch ahead after the first paint fails on it, and so does the visit.
  const putBack = await startWithout(t, /^ShopPage-[\w-]+\.css$/, "the shop has a style sheet of its own");
  const shopStyle = () =>
    l.script(
      `const head = document.querySelector(".lcr-shop-head"), item = document.querySelector(".lcr-segment-item");
       return head && item ? getComputedStyle(head).display + " " + getComputedStyle(item).height : null;`,
    );

  await press("상점");
  assert.equal(await failureFace("the shop's failure face"), "화면을 불러오지 못했습니다.");
  assert.ok(await text(".lcr-topbar-tabs"), "the top bar stays");
  assert.equal(await shopStyle(), null, "no shop without its styles");

  putBack();
  await press("다시 시도");
  assert.equal(await until(shopStyle, "the shop after the retry"), "flex 34px", "the shop's own rules hold");
  await sameWindowNoCrash();
});

test("the log-out of everything returns to the sign-in screen and empties the keyring", async () => {
  // Signed in to Microsoft again for a start on the frame.
  await l.stop();
  await startSignedIn({ signInPort, token: TOKEN });
  l = await startProgram();
  await shows(".lcr-topbar-tabs", "the signed-in frame", 20000);
  await l.script('document.querySelector(".lcr-topbar-avatar").click(); return true');
  await shows(".lcr-account-foot", "the Account page");
  assert.ok(await pressIn(".lcr-account-foot", "전체 로그아웃"));
  assert.equal(await shows(".lcr-auth .lcr-auth-title", "the sign-in screen"), "로그인");
  assert.equal(await keyring("launcher-token"), "");
  assert.equal(await keyring("ms-refresh-token"), "");
});
