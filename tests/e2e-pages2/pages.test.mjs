// The Settings page on the real program, on the test page that shows it (gallery.html#pages), driven by
// keyboard with a visible focus: a change reaches settings.json after the pause, a change made just before
// the window closes reaches it too, and a second start shows what was written. The page is compared with a
// committed screenshot. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { KEY as KEYS, focusedControl, pressKeys, startLauncher, waitFor } from "../e2e/harness.mjs";
import { matchScreenshot, settleFonts } from "../ui/screenshots.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const artefacts = join(here, "artefacts");
const PAGE = "quorvane-app://localhost/gallery.html#pages";
const settingsFile = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "settings.json");
const KEY = { ...KEYS, space: "\uE00D", right: "\uE014" };

let l;

async function startProgram() {
  const launcher = await startLauncher();
  await launcher.command("POST", "/window/rect", { width: 1100, height: 900 });
  await launcher.navigate(PAGE);
  return launcher;
}

before(async () => {
  l = await startProgram();
});
after(async () => {
  await l?.stop();
});

const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const attribute = (selector, name) =>
  l.script("return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null", [selector, name]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
const shows = (selector, what, ms) => until(() => text(selector), what ?? selector, ms);
const settings = () => (existsSync(settingsFile) ? JSON.parse(readFileSync(settingsFile, "utf8")) : null);

const keys = (...sequence) => pressKeys(l, ...sequence);
const focused = () => focusedControl(l);
// Tabs until the element with that name has the focus, and checks its ring.
async function tabTo(name, limit = 30) {
  for (let i = 0; i < limit; i++) {
    const f = await focused();
    if (f?.name === name) {
      assert.equal(f.ring, true, `"${name}" shows its focus ring`);
      return;
    }
    await keys(KEY.tab);
  }
  assert.fail(`Tab never reached "${name}" (focus on ${JSON.stringify(await focused())})`);
}
const ended = (pid) => {
  try {
    process.kill(pid, 0);
    return false;
  } catch {
    return true;
  }
};

test("the page as it opens: the stored settings, the version, and the section navigation", async () => {
  assert.equal(await shows(".lcr-settings-ram-value", "the settings"), "4 GB");
  assert.equal(await text(".lcr-settings-version-num"), "0.1.34");
  assert.equal(await text(".lcr-settings-nav-item--active"), "게임");
  await settleFonts(l);
  await matchScreenshot(l, artefacts, "settings");
  await tabTo("런처");
  await keys(KEY.enter);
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

test("closing the window 100 ms after a change keeps it", async () => {
  await tabTo("서버 자동 접속");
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
  assert.equal(await shows(".lcr-settings-ram-value", "the settings"), "5 GB");
  assert.equal(await attribute('[role="switch"]', "aria-checked"), "false");
  assert.equal(settings()?.ramMb, 5120);
});
