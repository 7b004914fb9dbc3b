// The game session on the real program: a game that outlived the launcher that started it is adopted at
// the next start, refuses a second launch, has its hand-off file pointed at the new launcher and its log
// forwarded, and its true exit code decides the final state.
// Run through tests/e2e/run.sh (display, private D-Bus session, private HOME and XDG folders).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";

import { startLauncher, waitFor as until } from "../e2e/harness.mjs";

const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const gameDir = join(appData, "instances", "main");
const sessionFile = join(appData, "game-session.json");
const logFile = join(gameDir, "logs", "latest.log");

let keeper;
let l;
after(async () => {
  await l?.stop();
  keeper?.kill("SIGKILL");
});

test("a game started by an earlier launcher is adopted and its own exit code decides the end", async () => {
  mkdirSync(join(gameDir, "logs"), { recursive: true });
  writeFileSync(
    join(gameDir, "quorvane-launch.json"),
    '{"schemaVersion":1,"profile":"main","contentVersion":null,"launcherPid":1,"launcherExe":"/old","modKey":7}',
  );
  const go = join(gameDir, "go");
  // The earlier launcher: it started the game through the keeper, recorded it, and went away.
  keeper = spawn(
    process.env.QV_KEEPER_BIN,
    [join(appData, "game-exit.json"), "", process.env.QV_JAVA, "-cp", process.env.QV_TEST_GAME_DIR, "TestGame"],
    {
      cwd: gameDir,
      stdio: ["ignore", "ignore", "ignore", "pipe"],
      env: { ...process.env, QV_TEST_GAME: `log:written before adoption;waitfile:${go};exit:0` },
    },
  );
  const report = await new Promise((resolve) => {
    let text = "";
    keeper.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.split("\n")[0]);
    });
  });
  const [word, pid, created] = report.split(" ");
  assert.equal(word, "started");
  writeFileSync(
    sessionFile,
    `{"pid":${pid},"created":${created},"profile":"main","gameDir":${JSON.stringify(gameDir)},"startedAtMs":1234}`,
  );
  await until(() => existsSync(logFile), 20000, "the game's log file");

  l = await startLauncher();
  await l.record("launcher://log");
  await l.record("launcher://state-changed");
  assert.deepEqual(await l.invoke("game_session"), { ok: true, value: { profile: "main", startedAtMs: 1234 } });
  assert.deepEqual(await l.invoke("launch", { profile: "main" }), {
    ok: false,
    error: "실행 실패: 이미 게임이 실행 중이에요",
  });

  const handoff = JSON.parse(readFileSync(join(gameDir, "quorvane-launch.json"), "utf8"));
  assert.equal(handoff.launcherPid, l.pid);
  assert.match(handoff.launcherExe, /quorvane-launcher$/);
  assert.equal(handoff.modKey, 7);

  appendFileSync(logFile, "after adoption\nlast words");
  const logs = await l.waitForEvent("launcher://log", 1);
  assert.deepEqual(logs[0], { level: "info", line: "after adoption" });

  writeFileSync(go, "");
  const states = await l.waitForEvent("launcher://state-changed", 1, 20000);
  assert.deepEqual(states.at(-1), { detail: "게임 종료", state: "idle" });
  assert.deepEqual((await l.events("launcher://log")).at(-1), { level: "info", line: "last words" });
  assert.deepEqual(await l.invoke("game_session"), { ok: true, value: null });
  assert.equal(existsSync(sessionFile), false);
});
