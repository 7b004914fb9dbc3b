// The Microsoft sign-in on the real program (loopback build) against the fake Microsoft services, with
// the refresh token in a real keyring on a private session bus. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { fakeControl, runProgram as run, startLauncher, unlockKeyring } from "../e2e/harness.mjs";

const caDir = process.env.QV_LOOPBACK_CA_DIR;
const port = Number(process.env.QV_SIGN_IN_PORT);
const profileId = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";

// A request to the fake's control paths over TLS with the test CA.
const control = (method, path, body) => fakeControl(port, method, path, body);

const keyringRefreshToken = async () =>
  (await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", "ms-refresh-token"])).out;

const begin = (l, command) => l.begin(command);

// The program runs through a wrapper that keeps everything it prints, for the scan at the end.
const printed = join(process.env.QV_E2E_WORK, "launcher-output.txt");
const wrapper = join(process.env.QV_E2E_WORK, "quorvane-launcher");
writeFileSync(wrapper, `#!/bin/sh\nexec "${process.env.QV_LAUNCHER_BIN}" "$@" >>"${printed}" 2>&1\n`);
chmodSync(wrapper, 0o755);
const start = () => startLauncher({ bin: wrapper });

const recorded = [];
async function recordAll(l) {
  for (const name of ["launcher://device-code", "launcher://trace", "launcher://intent-timeout"]) await l.record(name);
}
async function keepEvents(l) {
  for (const name of ["launcher://device-code", "launcher://trace", "launcher://intent-timeout"])
    recorded.push(...(await l.events(name)).map((p) => JSON.stringify(p)));
}

let server;
let l;
const logs = [];
before(async () => {
  // The CA of an earlier build may lack the sign-in host names: make a fresh one then.
  const cert = join(caDir, "server.pem");
  if (existsSync(cert)) {
    const sans = spawnSync("openssl", ["x509", "-noout", "-ext", "subjectAltName", "-in", cert]).stdout.toString();
    if (!sans.includes("login.localhost")) rmSync(caDir, { recursive: true, force: true });
  }
  await unlockKeyring();
  server = spawn(process.env.QV_FAKE_MICROSOFT_BIN, ["--port", String(port), "--ca-dir", caDir, "--interval", "1"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    server.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    server.on("exit", (code) => reject(new Error(`fake server ended with ${code}`)));
  });
  l = await start();
  await recordAll(l);
});

after(async () => {
  if (l) {
    await keepEvents(l).catch(() => {});
    logs.push(l.driverLog());
    await l.stop();
  }
  server?.kill("SIGTERM");
});

test("cancel_inflight_intent during the poll ends the sign-in quietly and stores nothing", async () => {
  const login = await begin(l, "login");
  const [code] = await l.waitForEvent("launcher://device-code", 1, 15000);
  assert.deepEqual(code, { verificationUri: "https://login.localhost/link", userCode: "QVTEST-42", expiresInSecs: 900 });
  assert.deepEqual(await l.invoke("login"), { ok: false, error: "인증 실패: AUTH_BUSY:login" });
  assert.deepEqual(await l.invoke("cancel_inflight_intent"), { ok: true, value: null });
  assert.deepEqual(await login.settle(), { ok: false, error: "인증 실패: LOGIN_CANCELLED" });
  assert.equal(await keyringRefreshToken(), "");
  const steps = (await l.events("launcher://trace")).map((t) => `${t.step}:${t.ok ? "ok" : t.errorCode}`);
  assert.deepEqual(steps, ["ms_device_code:ok", "ms_token:auth_error"]);
});

test("an XSTS refusal answers its Korean explanation", async () => {
  await control("POST", "/__xsts-refuse", "2148916233");
  const login = await begin(l, "login");
  await l.waitForEvent("launcher://device-code", 2, 15000);
  await control("POST", "/__approve");
  const r = await login.settle();
  await control("POST", "/__xsts-refuse", "");
  assert.equal(r.ok, false);
  assert.equal(
    r.error,
    "인증 실패: MC 토큰 교환 실패: Account does not have xbox [진단: XSTS 거부(status 401 Unauthorized) " +
      "XErr=2148916233 — 이 MS 계정에 Xbox 프로필이 없음 — xbox.com 에서 게이머태그 1회 생성 필요]",
  );
});

test("login shows the code, polls until approved and keeps the refresh token; whoami after a restart", async () => {
  const login = await begin(l, "login");
  await l.waitForEvent("launcher://device-code", 3, 15000);
  await new Promise((r) => setTimeout(r, 1500)); // at least one pending poll
  await control("POST", "/__approve");
  const r = await login.settle();
  assert.deepEqual(r, {
    ok: true,
    value: {
      mcUuid: profileId,
      mcUsername: "QvSteve",
      discordId: null,
      whitelisted: false,
      whitelistedServers: [],
      hasMcLink: false,
      mismatchKind: "no_link",
    },
  });
  const secrets = await control("GET", "/__secrets");
  const stored = await keyringRefreshToken();
  assert.match(stored, /^msrt-/);
  assert.ok(secrets.includes(stored));
  const polls = (await control("GET", "/__requests")).filter((q) => q.path === "/consumers/oauth2/v2.0/token");
  assert.ok(polls.length >= 2, `polls: ${polls.length}`);

  await keepEvents(l);
  logs.push(l.driverLog());
  await l.stop();
  l = await start();
  await recordAll(l);
  const again = await l.invoke("whoami");
  assert.equal(again.ok, true, JSON.stringify(again));
  assert.equal(again.value.mcUuid, profileId);
  assert.equal(again.value.mcUsername, "QvSteve");
  assert.equal(again.value.discordId, null); // no launcher token: no community part
});

test("a refused refresh token is forgotten; logout empties the keyring; nothing handed out leaked", async () => {
  await control("POST", "/__refresh-refuse", "invalid_grant");
  assert.deepEqual(await l.invoke("whoami"), { ok: true, value: null });
  assert.equal(await keyringRefreshToken(), "");

  // logout empties both keyring entries; whoami then answers null.
  const store = (user, secret) =>
    run("secret-tool", ["store", "--label=x", "service", "com.quorvane.launcher", "username", user], secret);
  assert.equal((await store("launcher-token", "qvl-e2e")).code, 0);
  assert.equal((await store("ms-refresh-token", "unknown-refresh")).code, 0);
  assert.deepEqual(await l.invoke("logout"), { ok: true, value: null });
  assert.equal(await keyringRefreshToken(), "");
  const launcherToken = await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", "launcher-token"]);
  assert.equal(launcherToken.out, "");
  assert.deepEqual(await l.invoke("whoami"), { ok: true, value: null });

  await keepEvents(l);
  const secrets = await control("GET", "/__secrets");
  assert.ok(secrets.length >= 8);
  const output = readFileSync(printed, "utf8");
  assert.match(output, /\[mc-launcher\] MS refresh 토큰이 거절됐다\(invalid_grant\)/);
  const seen = [...recorded, ...logs, l.driverLog(), output].join("\n");
  for (const s of secrets) assert.equal(seen.includes(s), false, `leaked ${s.split("-")[0]}`);
});
