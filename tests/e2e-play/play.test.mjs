// The Play page on the real program (loopback build), driven by the keyboard: signed in, it shows the
// profiles, the server status and the faces online; "게임 시작" runs the launch through its progress to the
// running game ("플레이 중" in the top bar, the counter, the game's lines in the log drawer) and back to
// ready when the game ends. A second start of the program opens on the Play page with the member kept and
// adopts a game left running. The community, Microsoft and game-file fakes answer; a real JVM runs the
// test game. Every screen is compared with its committed screenshot (QV_UPDATE_SCREENSHOTS=1 writes them
// anew). Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { existsSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { fakeControl, KEY, pressKeys, startLauncher, startMicrosoftFake, storeLauncherToken, tabRound, waitFor } from "../e2e/harness.mjs";
import { startFakeContentServer } from "../e2e-content/fake_content_server.mjs";
import { offerMainProfile, playerJava, startGameFiles } from "../e2e-launch/launch_fakes.mjs";
import { matchScreenshot, settlePage } from "../ui/screenshots.mjs";

const artefacts = fileURLToPath(new URL("artefacts", import.meta.url));
const port = Number(process.env.QV_LOOPBACK_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const work = process.env.QV_E2E_WORK;
const go = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "instances", "main", "go");
const launcherToken = "qvlE2eLauncherTokenFor-play-0001";
const { java, setGame } = playerJava(work);

let content;
let microsoft;
let closeGameFiles;
let l;

// What the Play page shows, read in one go.
const page = () =>
  l.script(`
    const q = (s) => document.querySelector(s);
    const text = (s) => q(s)?.textContent ?? null;
    const bar = q('[role=progressbar]');
    const el = document.activeElement;
    const s = el && getComputedStyle(el);
    return {
      tab: text('.lcr-topbar-tab[aria-current="page"]'),
      playing: text('.lcr-topbar-playing'),
      title: text('.lcr-stage-title'),
      chips: [...document.querySelectorAll('.lcr-stage-chip')].map((c) => c.textContent),
      faces: [...document.querySelectorAll('.lcr-stage-face')].map((f) => f.title),
      more: text('.lcr-stage-face-more'),
      options: [...document.querySelectorAll('.lcr-cta-picker option')].map((o) => o.textContent),
      picker: q('.lcr-cta-picker')?.value ?? null,
      start: q('.lcr-cta-main') ? { text: q('.lcr-cta-main').textContent, disabled: q('.lcr-cta-main').disabled } : null,
      progress: bar ? { label: bar.getAttribute('aria-label'), value: bar.getAttribute('aria-valuenow'), pct: text('.lcr-cta-progress-pct'), note: text('.lcr-cta-note') } : null,
      running: text('.lcr-cta-running-label'),
      elapsed: text('.lcr-cta-elapsed'),
      drawer: q('.lcr-log-drawer') ? { count: text('.lcr-log-drawer-count'), lines: [...document.querySelectorAll('.lcr-logline')].map((x) => x.textContent) } : null,
      focus: el && el !== document.body
        ? { name: el.getAttribute('aria-label') || el.textContent.trim(),
            ring: el.matches(':focus-visible') && (s.boxShadow !== 'none' || (s.outlineStyle !== 'none' && s.outlineWidth !== '0px')) }
        : null,
    };`);
async function until(check, what, ms = 30000) {
  let last;
  try {
    return await waitFor(async () => {
      last = await page();
      return check(last) ? last : null;
    }, ms, what);
  } catch (e) {
    throw new Error(`${e.message}; the page shows ${JSON.stringify(last)}`);
  }
}

// Tabs forward until the control of that name has the focus, and checks that its focus ring shows.
async function tabTo(name, limit = 25) {
  for (let i = 0; i < limit; i++) {
    await pressKeys(l, KEY.tab);
    const { focus } = await page();
    if (focus?.name === name) {
      assert.equal(focus.ring, true, `the focus on "${name}" is visible`);
      return;
    }
  }
  throw new Error(`the Tab key never reached "${name}"`);
}

// The stage's picture is drawn at random for each start, and the counters move: left out of the comparison.
async function looksLike(name, mask = []) {
  await settlePage(l);
  await matchScreenshot(l, artefacts, name, { mask: [".lcr-stage-art", ...mask] });
}

// Loads the interface again (the frame then reads the account as it is now) with "river" as the picture shown
// last, and checks that another of the six is drawn and remembered. Animations and the caret are held still.
async function loadPlay() {
  await l.command("POST", "/window/rect", { width: 1100, height: 760 });
  await l.script("localStorage.setItem('mc-launcher:last-stage-backdrop', 'river'); window.__before = true; location.reload(); return true");
  await waitFor(() => l.script("return !window.__before && document.readyState === 'complete'").catch(() => false), 15000, "the interface to load again");
  const art = await waitFor(
    () =>
      l.asyncScript(
        `const done = arguments[0];
         const img = document.querySelector('.lcr-stage-art');
         if (!img) return done(null);
         img.decode().then(() => done({ src: img.src, width: img.naturalWidth }), () => done(null));`,
      ),
    15000,
    "the stage's picture",
  );
  const name = /\/assets\/([a-z-]+)-[\w-]{8}\.webp$/.exec(art.src)?.[1];
  assert.ok(["spawn-golden", "archipelago", "mesa-sunset", "spawn-dusk", "aerial"].includes(name), art.src);
  assert.equal(art.width, 1600);
  assert.equal(await l.script("return localStorage.getItem('mc-launcher:last-stage-backdrop')"), name);
  await l.script(`
    const s = document.createElement('style');
    s.textContent = '*, *::before, *::after { animation: none !important; transition: none !important; caret-color: transparent !important; }';
    document.head.append(s);
    return true;`);
}

before(async () => {
  await storeLauncherToken(launcherToken);
  content = await startFakeContentServer({ port, caDir, fakeServerBin: process.env.QV_FAKE_SERVER_BIN });
  content.accept.add(launcherToken);
  content.hudToken = "hud-e2e-play";
  // A mod large enough that its download reports progress for a while.
  offerMainProfile(content, port, Buffer.alloc(40 * 65536, 7), { chunkMs: 60 });
  const profiles = [
    { slug: "main", displayName: "메인", mcVersion: "1.21.1" },
    { slug: "event", displayName: "이벤트", mcVersion: "1.20.4" },
  ];
  content.lists.profiles = [{ status: 200, body: JSON.stringify({ profiles }) }];
  content.lists.news = [{ status: 200, body: JSON.stringify({ items: [{ id: "n1", title: "겨울 이벤트 안내", isPinned: true, createdAt: "2026-12-01T03:00:00Z" }] }) }];
  content.answers.set("GET whitelist-status", {
    discordId: "4242",
    mcLinked: true,
    mcUsername: "QvSteve",
    mcUuid: "0f3c7a5e-9b2d-4c1a-a8e6-d3b7c5f1e2a4",
    whitelistedServers: ["survival-1"],
  });
  content.answers.set("GET viewer", { discordId: "4242", displayName: "큐보", points: 1200, siteProgress: { level: 3 } });
  content.answers.set("GET gate", { latest: "0.1.34", minSupported: "0.1.0", maintenance: false });
  content.answers.set("GET surfaces", { rpg: false });
  content.answers.set("GET shop/orders", { orders: [{ id: 1, itemName: "다이아몬드 검", quantity: 2, deliveryStatus: "PENDING" }] });
  content.answers.set("GET hud/online-members", {
    avatarGuildId: null,
    members: Array.from({ length: 7 }, (_, i) => ({ uuid: `u-${i}`, username: `player${i}`, linkedUser: null })),
  });
  // A heartbeat of the moment asked: the server is live.
  content.answers.set("GET hud/server-status", () => ({
    servers: [{ onlineCount: 7, maxPlayers: 20, lastHeartbeatAt: new Date().toISOString() }],
  }));

  microsoft = await startMicrosoftFake(port + 1, caDir);
  closeGameFiles = await startGameFiles({ port, caDir, work });

  l = await startLauncher();
  const settings = await l.invoke("get_settings");
  assert.equal(settings.ok, true);
  await l.invoke("set_settings", { settings: { ...settings.value, javaPath: java, ramMb: 1024 } });
  // Signed in to Microsoft already (the sign-in screens have their own walk): the device code is approved at once.
  await l.record("launcher://device-code");
  const login = l.invoke("login");
  await l.waitForEvent("launcher://device-code", 1, 15000);
  await fakeControl(port + 1, "POST", "/__approve");
  assert.equal((await login).ok, true);
});

after(async () => {
  if (existsSync(dirname(go))) writeFileSync(go, ""); // a game still waiting ends
  await l?.stop();
  microsoft?.kill("SIGTERM");
  await closeGameFiles?.();
  await content?.close();
});

test("ready: the profiles, the server status and the faces online", async () => {
  await loadPlay();
  const p = await until((x) => x.chips.includes("7 / 20") && x.faces.length > 0 && x.start !== null, "the ready Play page");
  assert.equal(p.tab, "플레이");
  assert.equal(p.title, "Quorvane", "two profiles and none remembered: nothing is chosen yet");
  assert.deepEqual(p.options, ["서버 고르기", "메인", "이벤트"]);
  assert.deepEqual(p.start, { text: "게임 시작", disabled: true });
  assert.deepEqual(p.faces, ["player0", "player1", "player2", "player3", "player4", "player5"]);
  assert.equal(p.more, "+1");
  await looksLike("play-ready-unchosen");
  const stops = await tabRound(l);
  for (const name of ["플레이", "서버", "더 보기", "구매 내역"]) assert.ok(stops.includes(name), stops.join(", "));
});

test("by the keyboard: choose the server, start, follow the transfer, the running game and its log", async () => {
  setGame(`out:game says hi;err:game warns;waitfile:${go};exit:0`);
  rmSync(go, { force: true });
  await tabTo("서버");
  await pressKeys(l, KEY.down);
  const chosen = await until((x) => x.picker === "main", "the chosen server", 5000);
  assert.equal(chosen.title, "메인");
  assert.ok(chosen.chips.includes("1.21.1"));
  await looksLike("play-ready");

  await tabTo("게임 시작");
  await pressKeys(l, KEY.enter);
  const moving = await until((x) => x.progress?.pct != null, "the transfer with its percent");
  assert.match(moving.progress.pct, /^\d{1,3}%$/);
  assert.equal(moving.progress.value, moving.progress.pct.slice(0, -1));
  assert.match(moving.progress.note, /^단계 [1-4] \/ 4$/);
  assert.equal(moving.playing, null);
  await looksLike("play-transfer", [".lcr-cta-note", ".lcr-cta-progress"]);

  const running = await until((x) => x.running === "플레이 중" && /^\d+:\d\d$/.test(x.elapsed ?? ""), "the running game", 60000);
  assert.equal(running.progress, null);
  assert.equal(running.playing, "플레이 중");
  const later = await until((x) => x.elapsed !== running.elapsed, "the counter moving on", 5000);
  assert.match(later.elapsed, /^0:0\d$/);
  await looksLike("play-running", [".lcr-cta-elapsed"]);

  await tabTo("실행 로그");
  await pressKeys(l, KEY.enter);
  const log = await until((x) => x.drawer?.lines.includes("▲ game warns"), "the game's lines in the log drawer", 15000);
  assert.ok(log.drawer.lines.includes("· game says hi"), JSON.stringify(log.drawer));
  assert.match(log.drawer.count, /^\d+줄$/);
  // the lines start where the head's title does, not at the window's edge
  const [lineLeft, titleLeft] = await l.script(
    "return ['.lcr-log-drawer .lcr-logline', '.lcr-log-drawer-title'].map((s) => document.querySelector(s).getBoundingClientRect().left)",
  );
  assert.equal(lineLeft, titleLeft);
  const stops = await tabRound(l);
  for (const name of ["복사", "로그 폴더", "로그 닫기"]) assert.ok(stops.includes(name), stops.join(", "));
  await looksLike("play-log", [".lcr-cta-elapsed", ".lcr-log-drawer-count", ".lcr-logbox"]);
  await pressKeys(l, KEY.escape);
  await until((x) => x.drawer === null, "the drawer closed by Escape", 5000);

  writeFileSync(go, "");
  const ready = await until((x) => x.start?.text === "게임 시작" && x.start.disabled === false, "back to ready");
  assert.equal(ready.running, null);
  assert.equal(ready.playing, null);
  await looksLike("play-ready");
});

test("a launch that fails leaves the picker usable: the other server is chosen and launched", async () => {
  const up = "\uE013"; // the arrow key up
  // "이벤트" has no content offered: its launch fails at the content step.
  await tabTo("서버");
  await pressKeys(l, KEY.down);
  await until((x) => x.picker === "event" && x.title === "이벤트", "the second server chosen", 5000);
  await tabTo("게임 시작");
  await pressKeys(l, KEY.enter);
  const failed = await until((x) => x.start?.text === "다시 시도", "the failed launch", 30000);
  assert.equal(await l.script("return document.querySelector('.lcr-cta-error-body')?.textContent"), "게임을 실행하지 못했습니다.");
  assert.equal(await l.script("return document.querySelector('.lcr-cta-picker').disabled"), false, "the picker stays usable in the error row");
  assert.equal(failed.picker, "event");

  setGame(`out:second server;waitfile:${go};exit:0`);
  rmSync(go, { force: true });
  await tabTo("서버");
  await pressKeys(l, up);
  const moved = await until((x) => x.picker === "main" && x.start?.text === "게임 시작", "the picker moved back to 메인", 5000);
  assert.equal(moved.title, "메인");
  assert.equal(moved.start.disabled, false);
  await tabTo("게임 시작");
  await pressKeys(l, KEY.enter);
  await until((x) => x.running === "플레이 중", "the other server's game running", 60000);
  writeFileSync(go, "");
  const ready = await until((x) => x.start?.text === "게임 시작" && x.start.disabled === false && x.playing === null, "ready after the game", 20000);
  assert.equal(ready.picker, "main");
});

test("a second start opens on the Play page with the member kept, and adopts the game left running", async () => {
  setGame(`log:before the restart;waitfile:${go};log:after the restart;exit:0`);
  rmSync(go, { force: true });
  await tabTo("게임 시작");
  await pressKeys(l, KEY.enter);
  await until((x) => x.running === "플레이 중", "the game running", 60000);
  await l.stop();
  l = await startLauncher();
  // The running game's profile, the one chosen last, is shown.
  await until((x) => x.tab === "플레이" && x.running === "플레이 중" && x.title === "메인", "the frame on the Play page", 15000);
  assert.equal(await l.script("return document.querySelector('.lcr-auth')"), null, "no sign-in screen");
  await loadPlay();
  const adopted = await until((x) => x.running === "플레이 중" && x.elapsed !== null, "the adopted game", 15000);
  assert.equal(adopted.tab, "플레이");
  assert.equal(adopted.title, "메인");
  assert.equal(adopted.playing, "플레이 중");
  await looksLike("play-running", [".lcr-cta-elapsed"]);
  writeFileSync(go, "");
  await until((x) => x.start?.text === "게임 시작" && x.playing === null, "back to ready after the adopted game's end", 20000);
});
