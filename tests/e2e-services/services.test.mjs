// The shared services on the real program (loopback build): the settings file, the launcher folder, and
// the version gate with the launcher token kept in the Secret Service and renewed through the fake server.
// Run through tests/e2e/run.sh (display, private D-Bus session, private HOME and XDG folders).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { runProgram as run, startLauncher, unlockKeyring } from "../e2e/harness.mjs";

const work = process.env.QV_E2E_WORK;
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const settingsFile = join(appData, "settings.json");
const openedLog = join(work, "opened.txt");

// The fake server's request log, over TLS with the test CA.
function serverLog() {
  return new Promise((resolve, reject) => {
    const req = https.get(
      {
        host: "127.0.0.1",
        port: Number(process.env.QV_LOOPBACK_PORT),
        path: "/__requests",
        ca: readFileSync(join(process.env.QV_LOOPBACK_CA_DIR, "ca.pem")),
      },
      (res) => {
        let body = "";
        res.on("data", (d) => (body += d));
        res.on("end", () => resolve(JSON.parse(body)));
      },
    );
    req.on("error", reject);
  });
}

// A file manager of our own for inode/directory, so opening a folder is observable.
function installFakeFileManager() {
  const script = join(work, "fake-file-manager.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  chmodSync(script, 0o755);
  const apps = join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "qv-fake-fm.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake file manager\nExec=${script} %u\nMimeType=inode/directory;\n`,
  );
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(process.env.XDG_CONFIG_HOME, "mimeapps.list"), "[Default Applications]\ninode/directory=qv-fake-fm.desktop\n");
}

let server;
let l;
before(async () => {
  // A keyring on this private session bus, holding the launcher token stored by another tool.
  await unlockKeyring();
  const stored = await run(
    "secret-tool",
    ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"],
    "old-token",
  );
  assert.equal(stored.code, 0, stored.err);

  server = spawn(
    process.env.QV_FAKE_SERVER_BIN,
    [
      "--port", process.env.QV_LOOPBACK_PORT,
      "--ca-dir", process.env.QV_LOOPBACK_CA_DIR,
      "--accept", "new-token",
      "--renew", "old-token=new-token",
      "--gate", JSON.stringify({ latest: "0.1.35", minSupported: "0.1.0", maintenance: false }),
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  await new Promise((resolve, reject) => {
    server.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    server.on("exit", (code) => reject(new Error(`fake server ended with ${code}`)));
  });
  installFakeFileManager();
  l = await startLauncher();
});

after(async () => {
  await l?.stop();
  server?.kill("SIGTERM");
});

test("set_settings writes the exact file, and get_settings reads it back", async () => {
  const settings = { ramMb: 2048, gameDir: "D:\\Games\\mc", language: "en", extra: 1 };
  assert.deepEqual(await l.invoke("set_settings", { settings }), { ok: true, value: null });
  assert.equal(
    readFileSync(settingsFile, "utf8"),
    '{\n  "ramMb": 2048,\n  "javaPath": null,\n  "gameDir": "D:\\\\Games\\\\mc",\n  "language": "en",\n' +
      '  "autoJoinServer": true\n}',
  );
  assert.deepEqual(await l.invoke("get_settings"), {
    ok: true,
    value: { ramMb: 2048, javaPath: null, gameDir: "D:\\Games\\mc", language: "en", autoJoinServer: true },
  });
  const refused = await l.invoke("set_settings", { settings: { ramMb: -1, language: "en" } });
  assert.equal(refused.ok, false);
  assert.match(readFileSync(settingsFile, "utf8"), /"ramMb": 2048/); // nothing written
});

test("a corrupt settings.json reads as the defaults and is left alone", async () => {
  writeFileSync(settingsFile, '{"ramMb": 2048, "language": "en"');
  assert.deepEqual(await l.invoke("get_settings"), {
    ok: true,
    value: { ramMb: 4096, javaPath: null, gameDir: null, language: "ko", autoJoinServer: true },
  });
  assert.equal(readFileSync(settingsFile, "utf8"), '{"ramMb": 2048, "language": "en"');
});

test("open_launcher_folder creates the profile's logs folder and opens it", async () => {
  writeFileSync(settingsFile, '{"ramMb": 4096, "language": "ko"}');
  assert.deepEqual(await l.invoke("open_launcher_folder", { profile: "survival", kind: "logs" }), {
    ok: true,
    value: null,
  });
  const logs = join(appData, "instances", "survival", "logs");
  assert.ok(existsSync(logs));
  const deadline = Date.now() + 5000;
  while (!existsSync(openedLog) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  // GIO hands a local folder over as a path or as a file URI.
  assert.ok([logs, `file://${logs}`].includes(readFileSync(openedLog, "utf8").trim()));
});

test("check_gate renews a refused token once and keeps the new one in the keyring", async () => {
  assert.deepEqual(await l.invoke("check_gate"), {
    ok: true,
    value: { status: "recommend_update", latest: "0.1.35" },
  });
  const log = await serverLog();
  const lookup = await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", "launcher-token"]);
  assert.equal(lookup.out, "new-token");
  // The push channel's own connection attempts (GET /ws/mc-launcher) are not part of this exchange.
  assert.deepEqual(
    log.filter((r) => r.path !== "/ws/mc-launcher").map((r) => [r.method, r.path, r.authorization]),
    [
      ["GET", "/api/minecraft/launcher/gate", "Bearer old-token"],
      ["POST", "/api/minecraft/launcher/refresh", "Bearer old-token"],
      ["GET", "/api/minecraft/launcher/gate", "Bearer new-token"],
    ],
  );
});
