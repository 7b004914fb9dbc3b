// `scripts/run --local --headless` on a ready loopback build, walked as a newcomer would by hand: sign in
// (the Discord link through the site's page, the Microsoft device code that approves itself), Play ready,
// 게임 시작, its progress, the game's lines in the log drawer, closing the game, the shop, inventory and
// character tabs, Settings' version row, and the window's close ending the script and every fake. Screens of
// the walk are written to QV_LOCAL_SHOTS. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { attachLauncher, waitFor } from "../e2e/harness.mjs";
import { settlePage } from "../ui/screenshots.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
const port = Number(process.env.QV_LOOPBACK_PORT);
const shots = process.env.QV_LOCAL_SHOTS;

let script;
let printed = "";
let exited = null;
let l;

const until = (check, what, ms = 20000) => waitFor(check, ms, what);
const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const dialogTitle = () => text('[role="dialog"] .lcr-dialog-title');
// Clicks the enabled button with exactly that text, once there is one.
const click = (label) =>
  until(
    () =>
      l.script(
        `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === arguments[0] && !e.disabled);
         if (!b) return false;
         b.scrollIntoView({ block: "center" });
         b.click();
         return true;`,
        [label],
      ),
    `the button "${label}"`,
  );
const playReady = () =>
  until(
    () => l.script('return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "게임 시작" && !b.disabled)'),
    "Play ready",
  );
let shot = 0;
async function screenshot(name) {
  await settlePage(l);
  writeFileSync(join(shots, `${String(++shot).padStart(2, "0")}-${name}.png`), await l.screenshot());
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  script = spawn(join(root, "scripts/run"), ["--local", "--headless"], {
    env: { ...process.env, QV_LOCAL_PREBUILT: process.env.QV_LOCAL_BUILD },
    stdio: ["pipe", "pipe", "pipe"],
  });
  script.stdout.on("data", (d) => (printed += d));
  script.stderr.on("data", (d) => (printed += d));
  script.on("exit", (code) => (exited = code));
  const line = await until(() => /^webdriver (.*)$/m.exec(printed)?.[1] ?? (exited !== null && "exited"), "the script", 60000);
  assert.notEqual(line, "exited", printed);
  l = await attachLauncher(JSON.parse(line));
  await l.command("POST", "/window/rect", { width: 1100, height: 760 });
});

after(() => {
  if (exited === null) script?.kill("SIGTERM");
});

test("sign in: the site's link page reaches the launcher, the device code approves itself", async () => {
  assert.equal(await until(() => text(".lcr-auth .lcr-auth-title"), "the sign-in screen"), "로그인");
  await screenshot("sign-in");
  await click("Discord로 로그인");
  assert.equal(await until(dialogTitle, "the no_mc_link dialog"), "연결된 Minecraft 계정이 없습니다");
  await click("Microsoft 계정으로 로그인");
  assert.equal(await until(() => text(".lcr-auth-code-value"), "the device code"), "QVTEST-42");
  await screenshot("device-code");
  assert.equal(await until(dialogTitle, "the code to approve itself"), "Minecraft 계정 연결");
  await screenshot("confirm-link");
  await click("연결");
  await until(async () => (await dialogTitle()) === null, "the dialog to close");
  assert.equal(await text('.lcr-topbar-tab[aria-current="page"]'), "플레이");
  assert.equal(await l.script('return document.querySelector(".lcr-topbar-points").getAttribute("aria-label")'), "보유 포인트 12,500P");
});

test("게임 시작: progress, the game's lines in the log drawer, and the game closed by hand", async () => {
  await playReady();
  await screenshot("play-ready");
  await l.record("launcher://progress");
  await click("게임 시작");
  await until(() => text('[role="progressbar"]'), "the progress bar", 10000).then(() => screenshot("progress"), () => {});
  assert.equal(await until(() => text(".lcr-cta-running-label"), "the running game", 60000), "플레이 중");
  assert.ok((await l.events("launcher://progress")).some((p) => p.step === "content"), "the content step reported progress");
  await click("실행 로그");
  // the game prints to both of its streams: lines of each reach the drawer
  const drawer = async () => (await text(".lcr-log-drawer")) ?? "";
  await until(async () => /Loaded 1287 recipes/.test(await drawer()) && /Can't keep up!/.test(await drawer()), "the game's lines");
  await screenshot("game-log");
  script.stdin.write("\n"); // Enter in the script's terminal closes the test game
  await playReady();
  await l.script('document.querySelector(".lcr-log-drawer-close")?.click(); return true');
});

test("the shop, inventory and character tabs", async () => {
  for (const [tab, name] of [["상점", "shop"], ["인벤토리", "inventory"], ["캐릭터", "character"]]) {
    await l.script(
      `[...document.querySelectorAll(".lcr-topbar-tab")].find((b) => b.textContent.trim() === arguments[0])?.click(); return true`,
      [tab],
    );
    await until(async () => (await text('.lcr-topbar-tab[aria-current="page"]')) === tab, `the ${tab} tab`);
    await new Promise((r) => setTimeout(r, 1500)); // the page's lists arrive
    await screenshot(name);
  }
});

test("Settings: the version row reads 최신, and 업데이트 확인 finds nothing newer", async () => {
  await l.script('document.querySelector(\'[aria-label="설정"]\')?.click(); return true');
  const row = () => l.script('return document.querySelector("#settings-launcher .lcr-settings-version")?.textContent ?? null');
  const button = () => text("#settings-launcher button");
  await until(async () => (await button()) === "업데이트 확인", "the frame's update check to end");
  // The version number arrives once the page has asked for it.
  await until(async () => /^\d+\.\d+\.\d+/.test(await row()), "the version in Settings");
  assert.match(await row(), /^\d+\.\d+\.\d+최신$/);
  // Pressed from inside the page, which waits for the button to show the check running and then ended.
  const after = await l.asyncScript(
    `const done = arguments[arguments.length - 1];
     const button = () => document.querySelector("#settings-launcher button");
     let ran = false;
     const observer = new MutationObserver(() => {
       ran = ran || button().textContent === "확인 중";
       if (ran && button().textContent === "업데이트 확인") {
         observer.disconnect();
         done(document.querySelector("#settings-launcher .lcr-settings-version").textContent);
       }
     });
     observer.observe(document.querySelector("#settings-launcher"), { subtree: true, childList: true, characterData: true });
     button().click();`,
  );
  assert.match(after, /최신$/);
  await screenshot("settings");
});

test("closing the window ends the script, every fake and its folder", async () => {
  const folder = /data, keyring and game folder in (\S+)/.exec(printed)?.[1];
  assert.ok(folder && existsSync(folder), printed);
  await l.closeWindow().catch(() => {});
  assert.equal(await until(() => exited !== null && exited + 1, "the script to end", 15000) - 1, 0, printed);
  assert.equal(existsSync(folder), false, "the temporary folder is gone");
  for (let p = port; p < port + 4; p++) {
    const refused = await new Promise((resolve) => {
      const s = net.connect(p, "127.0.0.1");
      s.on("connect", () => (s.destroy(), resolve(false)));
      s.on("error", () => resolve(true));
    });
    assert.ok(refused, `port ${p} is closed`);
  }
});
