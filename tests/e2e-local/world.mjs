// The launcher against the local fakes, for trying it by hand (`scripts/run --local`, through run.sh, which
// gives it a private keyring, data folder and D-Bus session in a temporary folder). Starts the fake
// Microsoft services (the device code approves itself a few seconds after it is shown), the skin host, the
// community world (community_world.mjs), the game-file hosts with the test game, and the launcher; plays
// the browser for the addresses the launcher opens (the Discord link page answers the launcher's deep
// link, which a second start of the program delivers); ends everything once the launcher has ended.
//
// Environment: QV_LOCAL_BUILD (a loopback build), QV_E2E_WORK (the temporary folder), QV_LOCAL_HEADLESS=1
// to start the launcher under WebDriver and print `webdriver {"base","sid","pid"}` for a test to drive it.
// A line on standard input closes the running test game.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

import { fakeControl, startLauncher, startMicrosoftFake, unlockKeyring, waitFor } from "../e2e/harness.mjs";
import { playerJava, startGameFiles } from "../e2e-launch/launch_fakes.mjs";
import { startCommunityWorld } from "./community_world.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const build = process.env.QV_LOCAL_BUILD;
const work = process.env.QV_E2E_WORK;
const headless = process.env.QV_LOCAL_HEADLESS === "1";
const say = (text) => console.log(`[local] ${text}`);

const cache = readFileSync(join(build, "CMakeCache.txt"), "utf8");
const cached = (name) => new RegExp(`^${name}:[A-Z]+=(.*)$`, "m").exec(cache)?.[1];
if (cached("QV_ENDPOINTS_PROFILE") !== "loopback") throw new Error(`${build} is not a loopback build`);
const port = Number(cached("QV_LOOPBACK_PORT"));
const caDir = dirname(cached("QV_LOOPBACK_CA_FILE"));
process.env.QV_LOOPBACK_CA_DIR = caDir;
process.env.QV_FAKE_MICROSOFT_BIN = join(build, "tests/support/qv_fake_microsoft_server");
const launcherBin = join(build, "src/quorvane-launcher");
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const PLAYER = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4"; // the Microsoft fake's player

const stops = [];
// Ends a fake program and waits for its end.
const ending = (child) =>
  new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.on("exit", resolve);
    child.kill("SIGTERM");
  });
let launcherPid = null;

// The Microsoft sign-in: each new device code is approved a few seconds after the launcher asked for it.
async function approveCodes() {
  let seen = 0;
  for (;;) {
    await new Promise((r) => setTimeout(r, 500));
    const codes = (await fakeControl(port + 1, "GET", "/__requests").catch(() => [])).filter((r) =>
      r.path.endsWith("/devicecode"),
    ).length;
    if (codes > seen) {
      seen = codes;
      say("Microsoft sign-in: the device code approves itself in 4 s");
      setTimeout(() => fakeControl(port + 1, "POST", "/__approve").catch(() => {}), 4000);
    }
  }
}

// The browser: the link page's answer is the launcher's own address, which reaches it the way a real
// link does, by a second start of the program; other pages are only named.
function getLocation(url) {
  return new Promise((resolve, reject) => {
    const req = https.get(url, { ca: readFileSync(join(caDir, "ca.pem")) }, (res) => {
      res.resume();
      resolve(res.headers.location ?? null);
    });
    req.on("error", reject);
  });
}
async function browse() {
  const opened = join(appData, "opened-urls.txt");
  let done = 0;
  for (;;) {
    await new Promise((r) => setTimeout(r, 300));
    const urls = existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : [];
    for (const url of urls.slice(done)) {
      if (url.startsWith(`https://localhost:${port}/launcher/link?`)) {
        const link = await getLocation(url).catch(() => null);
        say("Discord: the community's link page signed 큐보 in; its address goes to the launcher");
        if (link) spawn(launcherBin, [link], { stdio: "ignore" });
      } else {
        say(`the launcher opened ${url} (no browser in the local world)`);
      }
    }
    done = urls.length;
  }
}

// The test game runs until this file exists (and then removes it).
const closeFile = join(work, "close-game");
function closeGame() {
  if (!existsSync(join(appData, "game-session.json"))) return false;
  writeFileSync(closeFile, "");
  return true;
}

async function start() {
  mkdirSync(appData, { recursive: true });
  // The test game, run by the machine's JVM: it prints a few lines a second until it is closed.
  const game = join(work, "game");
  execFileSync("javac", ["-encoding", "UTF-8", "-d", game, join(here, "../launch/game/TestGame.java")]);
  process.env.QV_JAVA ??= "java";
  process.env.QV_JAR ??= "jar";
  process.env.QV_TEST_GAME_DIR = game;
  const { java, setGame } = playerJava(work);
  setGame(`play:400:${closeFile}`);
  const settings = { ramMb: 1024, javaPath: java, gameDir: null, language: "ko", autoJoinServer: true };
  writeFileSync(join(appData, "settings.json"), JSON.stringify(settings));

  await unlockKeyring();
  const microsoft = await startMicrosoftFake(port + 1, caDir); // makes the test CA when it is missing
  stops.push(() => ending(microsoft));
  const skins = spawn(join(build, "tests/look/qv_fake_skin_server"), ["--port", String(port + 2), "--ca-dir", caDir, "--player", PLAYER, "5c7a".padEnd(64, "e")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  stops.push(() => ending(skins));
  await new Promise((resolve, reject) => {
    skins.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    skins.on("exit", (code) => reject(new Error(`the skin host ended with ${code}`)));
  });
  const world = await startCommunityWorld({ port, caDir, version: cached("CMAKE_PROJECT_VERSION") });
  stops.push(() => world.close());
  const closeFiles = await startGameFiles({ port, caDir, work });
  stops.push(closeFiles);
  say(`fakes on ports ${port}-${port + 3}; data, keyring and game folder in ${work}`);

  void approveCodes();
  void browse();
  createInterface({ input: process.stdin }).on("line", () => say(closeGame() ? "the game closes" : "no game is running"));
  say("press Enter here to close the test game");

  if (headless) {
    const l = await startLauncher({ bin: launcherBin });
    stops.unshift(() => l.stop());
    launcherPid = l.pid;
    console.log(`webdriver ${JSON.stringify({ base: l.base, sid: l.sid, pid: l.pid })}`);
  } else {
    const child = spawn(launcherBin, process.argv.slice(2), { stdio: "inherit" });
    launcherPid = child.pid;
  }
}

async function stop(code) {
  closeGame();
  for (const s of stops) await Promise.resolve(s()).catch(() => {});
  process.exit(code);
}

process.on("SIGINT", () => stop(130));
process.on("SIGTERM", () => stop(143));
try {
  await start();
  // Everything ends with the launcher's window.
  await waitFor(() => {
    try {
      process.kill(launcherPid, 0);
      return false;
    } catch {
      return true;
    }
  }, 2 ** 31 - 1, "the launcher to end");
  say("the launcher has ended; stopping the fakes");
  await stop(0);
} catch (e) {
  console.error(`[local] ${e.stack ?? e}`);
  await stop(1);
}
