// The launch on the real program (loopback build) from the sign-in to the game's end: the community fake
// with the manifest and content, the Microsoft fake, the game-file hosts and the test game as the client
// jar, run by a real JVM. The player's Java is a small script that reads the test game's script from a
// file before it starts java, so one program run covers every exit.
// Run through tests/e2e/run.sh (display, private D-Bus session, private HOME and XDG folders).
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { fakeControl, runProgram as run, startLauncher, startMicrosoftFake, unlockKeyring, waitFor as until } from "../e2e/harness.mjs";
import { startFakeContentServer } from "../e2e-content/fake_content_server.mjs";
import { offerMainProfile, playerJava, startGameFiles } from "./launch_fakes.mjs";

const port = Number(process.env.QV_LOOPBACK_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const work = process.env.QV_E2E_WORK;
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const gameDir = join(appData, "instances", "main");
const hudFile = join(gameDir, "quorvane-hud-session.json");
const launcherToken = "qvlE2eLauncherTokenFor-launch-0001";
const hudToken = "hud-e2e-secret-7f3a9c";

// A request to the Microsoft fake's control paths.
const control = (method, path) => fakeControl(port + 1, method, path);

// Everything the program printed, for the scan at the end.
const printed = join(work, "launcher-output.txt");
const wrapper = join(work, "quorvane-launcher");
writeFileSync(wrapper, `#!/bin/sh\nexec "${process.env.QV_LAUNCHER_BIN}" "$@" >>"${printed}" 2>&1\n`);
chmodSync(wrapper, 0o755);
const { java, setGame } = playerJava(work);

let content;
let microsoft;
let closeGameFiles;
let l;
const seen = []; // every event of every launch, as text, for the token scan

const begin = (command, args = {}) => l.begin(command, args);

const traced = ["launcher://state-changed", "launcher://progress", "launcher://fastpath", "launcher://log"];
// One list of every launch event in the order the page received them.
async function startTrace() {
  await l.script(
    `window.__trace = [];
     if (!window.__traceOn) {
       window.__traceOn = true;
       for (const name of arguments[0]) window.__QUORVANE__.listen(name, (e) => window.__trace.push([name, e.payload]));
     }
     return true;`,
    [traced],
  );
}
async function trace() {
  const t = await l.script("return window.__trace");
  seen.push(...t.map((e) => JSON.stringify(e)));
  return t;
}

async function launch(script) {
  setGame(script);
  for (const f of ["go", "game-args.txt"]) rmSync(join(gameDir, f), { force: true });
  await startTrace();
  return begin("launch", { profile: "main" });
}

const argsFile = join(gameDir, "game-args.txt");
const sessionFile = join(appData, "game-session.json");
// The game has started once it has written all its arguments (the HUD file is written before the start).
const gameStarted = () =>
  until(
    () => existsSync(sessionFile) && existsSync(argsFile) && readFileSync(argsFile, "utf8").endsWith("localhost\n"),
    30000,
    "the game",
  );

before(async () => {
  await unlockKeyring();
  const stored = await run(
    "secret-tool",
    ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"],
    launcherToken,
  );
  assert.equal(stored.code, 0, stored.err);
  content = await startFakeContentServer({ port, caDir, fakeServerBin: process.env.QV_FAKE_SERVER_BIN });
  content.accept.add(launcherToken);
  content.hudToken = hudToken;
  offerMainProfile(content, port, "a mod of the community");
  microsoft = await startMicrosoftFake(port + 1, caDir);
  closeGameFiles = await startGameFiles({ port, caDir, work });

  l = await startLauncher({ bin: wrapper });
  const settings = await l.invoke("get_settings");
  assert.equal(settings.ok, true);
  assert.deepEqual(await l.invoke("set_settings", { settings: { ...settings.value, javaPath: java, ramMb: 1024 } }), {
    ok: true,
    value: null,
  });
  // The player signs in: the device code is approved at once.
  await l.record("launcher://device-code");
  const login = await begin("login");
  await l.waitForEvent("launcher://device-code", 1, 15000);
  await control("POST", "/__approve");
  const signedIn = await login.settle();
  assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
});

after(async () => {
  await l?.stop();
  microsoft?.kill("SIGTERM");
  await closeGameFiles?.();
  await content?.close();
});

let jvmCmdline = "";
let gameToken;

// While the game runs: the HUD file, the JVM's command line and the arguments the game received.
async function whileRunning() {
  assert.equal(statSync(hudFile).mode & 0o777, 0o600);
  assert.deepEqual(JSON.parse(readFileSync(hudFile, "utf8")).token, hudToken);
  const session = JSON.parse(readFileSync(sessionFile, "utf8"));
  jvmCmdline = readFileSync(`/proc/${session.pid}/cmdline`, "utf8");
  assert.match(jvmCmdline, /@\S*\.quorvane-launch-args/);
  // The keeper that waits for the game holds the same command line: it is scanned too.
  const parent = readFileSync(`/proc/${session.pid}/stat`, "utf8").split(") ")[1].split(" ")[1];
  jvmCmdline += `\n${readFileSync(`/proc/${parent}/cmdline`, "utf8")}`;
  assert.match(jvmCmdline, /quorvane-game-keeper/);
  const gameArgs = readFileSync(argsFile, "utf8").split("\n");
  const token = gameArgs[gameArgs.indexOf("--accessToken") + 1];
  assert.match(token, /\S{8,}/, "the game received the access token");
  assert.ok(!jvmCmdline.includes(token));
  gameToken = token;
  assert.deepEqual(gameArgs.slice(-3, -1), ["--quickPlayMultiplayer", "localhost"]);
  const lines = () => trace().then((t) => t.filter(([n]) => n === "launcher://log").map(([, p]) => p.line));
  await until(async () => (await lines()).includes("game warns"), 10000, "the game's own lines");
}

test("launch runs the steps in order, starts the game and answers null at exit code 0", async () => {
  // Nothing installed yet; the game look must notice the installed version once the launch records it.
  assert.deepEqual(await l.invoke("game_assets_status"), { ok: true, value: { available: false, version: null } });
  const started = await launch("out:game says hi;err:game warns;waitfile:go;exit:0");
  let answer;
  try {
    await gameStarted();
    await whileRunning();
  } finally {
    // The game ends whatever happened, so that a failure here does not hold up the next launch.
    writeFileSync(join(gameDir, "go"), "");
    answer = await started.settle();
  }
  assert.deepEqual(answer, { ok: true, value: null });
  assert.equal(existsSync(hudFile), false, "the HUD file is gone after the exit");
  assert.equal(existsSync(join(gameDir, ".quorvane-launch-args")), false);

  const t = await trace();
  const steps = [];
  for (const [name, p] of t) {
    const tag =
      name === "launcher://state-changed" ? `state:${p.state}` :
      name === "launcher://progress" ? `progress:${p.step}` :
      name === "launcher://fastpath" ? "fastpath" : null;
    if (tag && steps.at(-1) !== tag) steps.push(tag);
  }
  assert.deepEqual(steps, [
    "state:checking", "progress:content", "fastpath", "state:downloading", "progress:game", "progress:java",
    "state:running", "state:idle",
  ]);
  const at = (pred) => t.findIndex(pred);
  const runningAt = at(([n, p]) => n === "launcher://state-changed" && p.state === "running");
  assert.ok(at(([n, p]) => n === "launcher://log" && p.line === "game says hi" && p.level === "info") > runningAt);
  assert.ok(at(([n, p]) => n === "launcher://log" && p.line === "game warns" && p.level === "warn") > runningAt);
  assert.deepEqual(t.at(-1), ["launcher://state-changed", { detail: "게임 종료", state: "idle" }]);
  assert.ok(t.some(([n, p]) => n === "launcher://progress" && p.step === "content" && /^다운로드 1\/1/.test(p.label)));
  assert.ok(existsSync(join(gameDir, "mods", "hud-mod.jar")));
  assert.deepEqual(await l.invoke("game_assets_status"), { ok: true, value: { available: true, version: "1.21.1" } });
});

test("a game that ends with code 1 or by a signal answers the abnormal-exit error", async () => {
  for (const [script, code] of [["exit:1", "1"], ["kill:9", "-9"]]) {
    const started = await launch(script);
    const answer = await started.settle();
    assert.equal(answer.ok, false);
    assert.equal(answer.error, `실행 실패: 게임이 비정상 종료(코드 ${code})`, script);
    assert.deepEqual((await trace()).at(-1), ["launcher://state-changed", { detail: "비정상 종료", state: "error" }]);
    assert.equal(existsSync(hudFile), false);
  }
});

test("a launch right after a passed account check takes its identity without signing in again", async () => {
  const check = await l.invoke("check_launch_precondition");
  assert.equal(check.value?.kind, "ok", JSON.stringify(check));
  const requests = (await control("GET", "/__requests")).length;
  const started = await launch("exit:0");
  assert.deepEqual(await started.settle(), { ok: true, value: null });
  const fastpath = (await trace()).filter(([n]) => n === "launcher://fastpath").map(([, p]) => p);
  assert.deepEqual(fastpath, [{ applied: true, reason: "precondition_cache_hit" }]);
  assert.equal((await control("GET", "/__requests")).length, requests, "no request to the Microsoft services");
});

test("logout while the game runs removes its HUD file", async () => {
  const started = await launch("waitfile:go;exit:0");
  await gameStarted();
  assert.ok(existsSync(hudFile));
  assert.deepEqual(await l.invoke("logout"), { ok: true, value: null });
  assert.equal(existsSync(hudFile), false);
  writeFileSync(join(gameDir, "go"), "");
  assert.deepEqual(await started.settle(), { ok: true, value: null });
});

test("no token reaches an event, the program's output or the JVM's command line", async () => {
  const secrets = [...(await control("GET", "/__secrets")), launcherToken, hudToken];
  assert.ok(secrets.includes(gameToken), "the game received the Minecraft access token the fake handed out");
  const output = existsSync(printed) ? readFileSync(printed, "utf8") : "";
  for (const s of secrets) {
    for (const e of seen) assert.ok(!e.includes(s), `an event holds ${s.slice(0, 6)}…: ${e.slice(0, 80)}`);
    assert.ok(!output.includes(s), `the program printed ${s.slice(0, 6)}…`);
    assert.ok(!jvmCmdline.includes(s), `the JVM's command line holds ${s.slice(0, 6)}…`);
  }
  assert.ok(seen.length > 10);
  // The argument file lives only while the game reads it.
  assert.deepEqual(readdirSync(gameDir).filter((f) => f.startsWith(".quorvane")), []);
});
