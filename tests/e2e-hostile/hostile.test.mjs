// Hostile input from outside on the real program (loopback build): a second start with a link whose bytes
// are not UTF-8 (a web page can open such a link), a page call with a lone UTF-16 surrogate in a string
// argument, community and Microsoft answers whose bodies never end, a burst of calls against a server
// that accepts and never answers, and the program's end while its transfers fail. Run through
// tests/e2e/run.sh.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  fakeControl,
  launcherBin,
  runProgram,
  startCommunityFake,
  startLauncher,
  startMicrosoftFake,
  storeLauncherToken,
  waitFor,
} from "../e2e/harness.mjs";
import { startCommunity, startSignedIn } from "../e2e-signin/community.mjs";

const linkEvent = "deep-link://new-url";
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const base = "/api/minecraft/launcher/";
const overLimit = "파싱 실패: 응답 본문이 한도(4 MiB)를 넘었습니다";
// The launcher's resident memory may grow by less than this while it reads hostile bodies.
const maxGrowthKiB = 64 * 1024;

// Five reading commands without arguments, with the route each asks for and the label of its failures.
const five = [
  ["fetch_shop_items", "shop/items"],
  ["fetch_inventory", "inventory"],
  ["fetch_gacha_pools", "gacha/pools"],
  ["fetch_rpg", "hud/rpg"],
  ["fetch_quest", "hud/quest"],
];

const queue = (path, replies) =>
  fakeControl(port, "POST", "/__community/queue", JSON.stringify({ method: "GET", path: base + path, replies }));

// The launcher's resident memory now and at its peak since the last reset, in KiB.
const status = (key) => Number(readFileSync(`/proc/${l.pid}/status`, "utf8").match(new RegExp(`${key}:\\s+(\\d+)`))[1]);
function resetPeak() {
  writeFileSync(`/proc/${l.pid}/clear_refs`, "5");
  return status("VmRSS");
}

// Starts commands in the page at once; the answers are collected there, so a call may outlast the script
// time limit of WebDriver.
async function begin(calls) {
  const id = `b${Math.random().toString(36).slice(2)}`;
  await l.script(
    `window.__batches = window.__batches || {};
     const batch = (window.__batches[arguments[0]] = { answers: [], started: Date.now() });
     arguments[1].forEach(([command, args], i) => {
       window.__QUORVANE__.invoke(command, args).then(
         (value) => (batch.answers[i] = { ok: true, value, ms: Date.now() - batch.started }),
         (error) => (batch.answers[i] = { ok: false, error, ms: Date.now() - batch.started }));
     });
     return true;`,
    [id, calls],
  );
  return (ms) =>
    waitFor(
      async () => {
        const answers = await l.script("return window.__batches[arguments[0]].answers", [id]);
        return answers.filter(Boolean).length === calls.length && answers;
      },
      ms,
      "the answers",
    );
}

let community;
let site; // the community as the signed-in frame needs it, for the tests of the program's end
let microsoft;
let l;
before(async () => {
  await storeLauncherToken("tok-e2e");
  microsoft = await startMicrosoftFake(signInPort, process.env.QV_LOOPBACK_CA_DIR);
  community = spawn(process.env.QV_FAKE_SERVER_BIN, ["--port", port, "--ca-dir", process.env.QV_LOOPBACK_CA_DIR], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    community.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    community.on("exit", (code) => reject(new Error(`fake server ended with ${code}`)));
  });
  l = await startLauncher();
  await l.record(linkEvent);
});
after(async () => {
  await l?.stop();
  community?.kill("SIGTERM");
  microsoft?.kill("SIGTERM");
  await site?.close();
});

test("links with ill-formed UTF-8 reach the page with U+FFFD and leave the running instance answering", async () => {
  // Bash writes the raw bytes C0 AF into the argument; JavaScript strings cannot hold them.
  // QV_HOSTILE_LINKS sends more (bench/hostile/rounds.sh sends 100); a second start takes about a second.
  const starts = Number(process.env.QV_HOSTILE_LINKS || 10);
  const batch = 10;
  for (let done = 0; done < starts; done += batch) {
    const r = await l.runInSession("bash", [
      "-c",
      `for i in $(seq ${batch}); do "$0" "$(printf 'ostrel-launcher://x?\\300\\257')" || exit 1; done`,
      launcherBin,
    ]);
    assert.equal(r.code, 0, r.stderr);
  }
  const links = await l.waitForEvent(linkEvent, starts, 20000);
  assert.equal(links.length, starts);
  assert.deepEqual(links[0], ["ostrel-launcher://x?\ufffd\ufffd"]);
  const settings = await l.invoke("get_settings", {});
  assert.equal(settings.ok, true, JSON.stringify(settings));
});

test("a lone surrogate in a string argument is rejected under the command and the key", async () => {
  for (const profile of ["\ud800", "a\udc00b"]) {
    const r = await l.invoke("launch", { profile });
    assert.deepEqual(r, { ok: false, error: "invalid argument `profile` for command `launch`: expected a string" });
  }
});

test("endless bodies end at the answer limit, one or five at once, with the memory bounded", async () => {
  for (const calls of [five.slice(0, 1), five]) {
    for (const [, path] of calls) await queue(path, [{ endless: true }]);
    const before = resetPeak();
    const answers = await (await begin(calls.map(([command]) => [command, {}])))(30000);
    const growth = status("VmHWM") - before;
    answers.forEach((a, i) => {
      assert.deepEqual(a.ok, false);
      assert.equal(a.error, `인증 실패: ${calls[i][1]} ${overLimit}`);
    });
    assert.ok(growth < maxGrowthKiB, `resident memory grew by ${growth} KiB`);
  }
});

test("an endless answer to the token poll ends the sign-in with a text, the memory bounded", async () => {
  await fakeControl(signInPort, "POST", "/__poll-endless");
  const before = resetPeak();
  const [login] = await (await begin([["login", {}]]))(30000);
  const growth = status("VmHWM") - before;
  assert.equal(login.ok, false);
  assert.match(login.error, /^인증 실패: 토큰 폴링 실패\/취소: /);
  assert.ok(growth < maxGrowthKiB, `resident memory grew by ${growth} KiB`);
});

// The five answers come about 30 s after their calls, long after the engine has let go of the script context
// the calls came in (after 10 idle seconds), so the answers cannot lean on that context. QV_HOSTILE_ROUNDS
// repeats the sequence (bench/hostile/rounds.sh runs it 20 times).
const rounds = Number(process.env.QV_HOSTILE_ROUNDS || 1);
test("five calls against a server that never answers, after an endless body, all end and the launcher lives", async () => {
  for (let round = 1; round <= rounds; ++round) {
    await queue(five[0][1], [{ endless: true }]);
    const [first] = await (await begin([[five[0][0], {}]]))(30000);
    assert.equal(first.error, `인증 실패: ${five[0][1]} ${overLimit}`);
    // past the commands' 30 s limit, so that the fake's threads are free again for the next round
    for (const [, path] of five) await queue(path, [{ stallMs: 31000 }]);
    const answers = await (await begin(five.map(([command]) => [command, {}])))(45000);
    answers.forEach((a, i) => {
      assert.equal(a.ok, false);
      assert.match(a.error, new RegExp(`^인증 실패: ${five[i][1]} 요청 실패: `));
    });
    const settings = await l.invoke("get_settings", {});
    assert.equal(settings.ok, true, JSON.stringify(settings));
    if (rounds > 1) console.log(`round ${round}: answered after ${Math.max(...answers.map((a) => a.ms))} ms`);
  }
});

// The program started through a small script that writes its exit status to a file (WebDriver starts the
// program, so the test is not its parent); the script's name starts like the program's, so that the harness
// finds it as the program.
function exitStatusProbe() {
  const statusFile = join(process.env.QV_E2E_WORK, "exit-status");
  const probe = join(process.env.QV_E2E_WORK, "quorvane-exit-probe");
  writeFileSync(probe, `#!/bin/sh\n"${launcherBin}" "$@"\necho $? > "${statusFile}"\n`);
  chmodSync(probe, 0o755);
  return { probe, statusFile };
}

const ended = (child) =>
  new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once("exit", resolve)));

// While the program ends, a preloaded library's exit handler takes two seconds (a slow teardown), and the
// community server drops every connection in that time, so that the transfers still running fail then.
test("the program ends with status 0 when its transfers fail while it is ending", async () => {
  // This test starts the program afresh: a second instance would only hand over to the first.
  await l.stop();
  l = null;
  const { probe, statusFile } = exitStatusProbe();
  const perRoute = 6;
  for (let round = 1; round <= 3; ++round) {
    if (community.exitCode !== null || community.signalCode !== null) community = await startCommunityFake(port);
    rmSync(statusFile, { force: true });
    for (const [, path] of five) await queue(path, Array(perRoute).fill({ trickle: "x".repeat(1000) }));
    const run = await startLauncher({ bin: probe, env: { LD_PRELOAD: process.env.QV_SLOW_EXIT_LIB } });
    try {
      for (let k = 0; k < perRoute; ++k) for (const [command] of five) await run.begin(command, {});
      await new Promise((resolve) => setTimeout(resolve, 800)); // the answers' first bytes have come
      await run.closeWindow().catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 400)); // the program is in its teardown
      community.kill("SIGKILL");
      const status = await waitFor(() => existsSync(statusFile) && readFileSync(statusFile, "utf8").trim(), 10000,
                                   "the program's exit status");
      assert.equal(status, "0", `round ${round}: the program ended with status ${status}`);
    } finally {
      await run.stop();
      await ended(community);
    }
  }
});

// Whether the process has ended (an ended process its parent has not yet collected counts as ended).
const gone = (pid) => {
  try {
    return /^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return true;
  }
};
const settingsFile = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "settings.json");
const readSettings = () => (existsSync(settingsFile) ? JSON.parse(readFileSync(settingsFile, "utf8")) : null);

// A desktop log-out sends SIGTERM: the page's edit, still within the autosave's pause, is written as when the
// window is closed.
test("SIGTERM right after a settings edit ends the program with the edit written", async () => {
  const token = "qvl-hostile-exit-1";
  site = await startCommunity({ port, caDir: process.env.QV_LOOPBACK_CA_DIR, token });
  await startSignedIn({ signInPort, token });
  const run = await startLauncher();
  try {
    const shown = (selector) => run.script("return !!document.querySelector(arguments[0])", [selector]);
    await waitFor(() => shown(".lcr-topbar-tabs"), 20000, "the signed-in frame");
    await run.script("document.querySelector('[aria-label=\"설정\"]').click(); return true");
    await waitFor(() => shown('[role="switch"][aria-label="서버 자동 접속"]'), 10000, "the settings");
    assert.notEqual(readSettings()?.autoJoinServer, false);
    await run.script("document.querySelector('[role=\"switch\"][aria-label=\"서버 자동 접속\"]').click(); return true");
    process.kill(run.pid, "SIGTERM");
    await waitFor(() => gone(run.pid), 10000, "the program's end");
    assert.equal(readSettings()?.autoJoinServer, false);
  } finally {
    await run.stop();
  }
});

// The keyring takes 800 ms for each write (a preloaded library): the launcher token of a sign-in that began
// to be stored just before the window closed is being written as the program ends. The program starts signed
// out, and the community knows the new token: the sign-in's end waits for its whole command, and a token the
// community refused would rightly be forgotten.
test("a sign-in stored just before the window closes is in the keyring at the next start", async () => {
  const token = "qvl-hostile-exit-2";
  await site?.close();
  site = await startCommunity({ port, caDir: process.env.QV_LOOPBACK_CA_DIR, token });
  await runProgram("secret-tool", ["clear", "service", "com.quorvane.launcher", "username", "launcher-token"]);
  const run = await startLauncher({ env: { LD_PRELOAD: process.env.QV_SLOW_KEYRING_LIB } });
  try {
    const begun = await run.invoke("begin_discord_link");
    assert.equal(begun.ok, true, JSON.stringify(begun));
    const { state } = begun.value;
    await run.begin("complete_discord_link", { callbackUrl: `ostrel-launcher://auth/callback?token=${token}&state=${state}`, state });
    await run.closeWindow().catch(() => {});
    await waitFor(() => gone(run.pid), 10000, "the program's end");
  } finally {
    await run.stop();
  }
  const lookup = await runProgram("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", "launcher-token"]);
  assert.equal(lookup.out, token);
});

// Sends the window the message a window manager sends when its user presses the close button.
async function pressCloseButton(pid) {
  const r = await runProgram(process.env.QV_CLOSE_BUTTON_BIN, [String(pid)]);
  assert.equal(r.code, 0, `the close button was not pressed: ${r.err}`);
}

// A page stuck in a script never answers "pagehide": each way of closing ends the program within a bound all
// the same, and a signal during a restart's close ends it instead of starting the program again (which would
// keep the process, under the same id).
// A timer that never returns (asking first, when given, for the program's restart, so that the restart's close
// begins on the stuck page). It begins a while after the script has answered: a page stuck before WebDriver has
// its answer never gives it. The walk lets the timer begin before it closes.
const stuckPage = (before = "") => `setTimeout(() => { ${before} for (;;) {} }, 500); return true`;
const closes = [
  ["SIGTERM", (run) => process.kill(run.pid, "SIGTERM")],
  ["SIGINT", (run) => process.kill(run.pid, "SIGINT")],
  ["the close button", (run) => pressCloseButton(run.pid)],
  ["automation closing the view", (run) => void run.closeWindow().catch(() => {})],
  ["SIGTERM during a restart's close", async (run) => {
    // the restart's close began while the page was stuck (had it not, the signal's own close ends the program)
    process.kill(run.pid, "SIGTERM");
  }],
];
test("a page stuck in a script does not keep the program: every close ends it", async () => {
  for (const [how, close] of closes) {
    const run = await startLauncher();
    try {
      const restart = how.includes("restart") ? "window.__QUORVANE__.invoke('shell:restart', {});" : "";
      await run.script(stuckPage(restart));
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await close(run);
      await waitFor(() => gone(run.pid), 10000, `the program's end after ${how}`);
    } finally {
      await run.stop();
    }
  }
});
