// Credentials on the real program (loopback build) when answers go wrong or a logout comes in between:
// a cut-off Minecraft login answer holding a token, a redirect from the Xbox host to another loopback
// host, and a logout during the account check and during a silent renewal of the launcher token. No
// token may show in a text, an event, the program's output or the other host's log, and nothing is
// stored after a logout. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  fakeControl, listenOnPort, runProgram as run, startLauncher, startMicrosoftFake, unlockKeyring, waitFor,
} from "../e2e/harness.mjs";

const caDir = process.env.QV_LOOPBACK_CA_DIR;
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const communityPort = Number(process.env.QV_LOOPBACK_PORT);
const API = "/api/minecraft/launcher/";
const MC_TOKEN = "MC-E2E-SECRET-ACCESS-TOKEN";
const OLD_LAUNCHER = "qvl-e2e-old-launcher-token";
const NEW_LAUNCHER = "qvl-e2e-new-launcher-token";

const control = (method, path, body) => fakeControl(signInPort, method, path, body);
const keyring = {
  get: async (user) => (await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", user])).out,
  set: (user, secret) =>
    run("secret-tool", ["store", "--label=x", "service", "com.quorvane.launcher", "username", user], secret),
};

// An HTTPS server on this machine with the test certificate; every request is logged whole. `handle`
// answers (status, value) or leaves the answer to a later time by returning a promise.
async function startHost(port, handle) {
  const host = { log: [] };
  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", async () => {
        const path = new URL(req.url, "https://x").pathname;
        host.log.push({ method: req.method, path, headers: req.headers, body });
        const [status, value] = (await handle?.(req.method, path, req.headers.authorization ?? null)) ?? [404, {}];
        const text = JSON.stringify(value);
        res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
        res.end(text);
      });
    },
  );
  await listenOnPort(server, port);
  host.port = server.address().port;
  host.close = () => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return host;
}

// A reply held until released.
function held() {
  let release;
  const gate = new Promise((r) => (release = r));
  return { gate, release };
}

// The community: the pairing and a launcher token that the refresh renews, each answer holdable.
const community = { hold: {}, reply: {} };
function communityAnswer(method, path, auth) {
  const name = path.slice(API.length);
  const answer = async () => {
    await community.hold[name]?.gate;
    if (name === "refresh") return [200, { token: NEW_LAUNCHER }];
    if (auth !== `Bearer ${NEW_LAUNCHER}` && auth !== `Bearer ${OLD_LAUNCHER}`) return [401, {}];
    if (name === "viewer") return auth === `Bearer ${NEW_LAUNCHER}` ? [200, { id: "4242" }] : [401, {}];
    if (name === "whitelist-status")
      return [200, { discordId: "4242", mcLinked: false, whitelistedServers: [] }];
    return [404, {}];
  };
  return answer();
}

const printed = join(process.env.QV_E2E_WORK, "launcher-output.txt");
const wrapper = join(process.env.QV_E2E_WORK, "quorvane-launcher");
writeFileSync(wrapper, `#!/bin/sh\nexec "${process.env.QV_LAUNCHER_BIN}" "$@" >>"${printed}" 2>&1\n`);
chmodSync(wrapper, 0o755);

const EVENTS = ["launcher://device-code", "launcher://trace", "launcher://identity-sync", "launcher://wallet-sync"];
const answers = [];
let microsoftFake;
let communityHost;
let elsewhere;
let l;

// Signed in on both sides again, with the fake's routes in their own state.
async function signedIn() {
  await control("POST", "/__restore");
  assert.deepEqual(await l.invoke("logout"), { ok: true, value: null });
  const codes = (await l.events("launcher://device-code")).length;
  const login = await l.begin("login");
  await waitFor(async () => (await l.events("launcher://device-code")).length > codes, 15000, "the device code");
  await control("POST", "/__approve");
  const r = await login.settle();
  answers.push(JSON.stringify(r));
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal((await keyring.set("launcher-token", OLD_LAUNCHER)).code, 0);
}

const invoke = async (command, args) => {
  const r = await l.invoke(command, args);
  answers.push(JSON.stringify(r));
  return r;
};

before(async () => {
  await unlockKeyring();
  microsoftFake = await startMicrosoftFake(signInPort, caDir);
  communityHost = await startHost(communityPort, communityAnswer);
  elsewhere = await startHost(0);
  l = await startLauncher({ bin: wrapper });
  for (const name of EVENTS) await l.record(name);
});

after(async () => {
  await l?.stop();
  await communityHost?.close();
  await elsewhere?.close();
  microsoftFake?.kill("SIGTERM");
});

test("a cut-off Minecraft login answer shows where it broke, never its bytes", async () => {
  await signedIn();
  await control(
    "POST",
    "/__reply",
    JSON.stringify({
      method: "POST",
      path: "/authentication/login_with_xbox",
      status: 200,
      body: `{"username":"u","access_token":"${MC_TOKEN}`,
    }),
  );
  const who = await invoke("whoami");
  assert.equal(who.ok, false);
  assert.match(who.error, /MC 토큰 교환 실패: parse error at line 1, column \d+: .*missing closing quote/);
  const pre = await invoke("check_launch_precondition");
  assert.equal(pre.ok, true);
  assert.equal(pre.value.kind, "network_error");
  assert.match(pre.value.detail, /login_with_xbox 응답 파싱 실패: parse error at line 1/);
});

test("a 307 from the Xbox host is that step's failure: the ticket never reaches the other host", async () => {
  await signedIn();
  const location = `https://127.0.0.1:${elsewhere.port}/catch`;
  await control("POST", "/__reply", JSON.stringify({ method: "POST", path: "/user/authenticate", status: 307, location }));
  const who = await invoke("whoami");
  assert.equal(who.ok, false);
  assert.match(who.error, /307 Temporary Redirect/);
  const pre = await invoke("check_launch_precondition");
  assert.match(pre.value.detail, /Xbox Live 인증 거부: 307 Temporary Redirect/);
  assert.deepEqual(elsewhere.log, []);
});

test("a logout during the account check is never undone", async () => {
  await signedIn();
  community.hold["whitelist-status"] = held();
  const seen = communityHost.log.length;
  const who = await l.begin("whoami");
  await waitFor(() => communityHost.log.slice(seen).some((r) => r.path.endsWith("whitelist-status")), 15000, "the check");
  assert.deepEqual(await invoke("logout"), { ok: true, value: null });
  community.hold["whitelist-status"].release();
  delete community.hold["whitelist-status"];
  const r = await who.settle();
  answers.push(JSON.stringify(r));
  assert.deepEqual(r, { ok: true, value: null });
  assert.equal(await keyring.get("ms-refresh-token"), "");
  assert.equal(await keyring.get("launcher-token"), "");
  assert.deepEqual(await invoke("whoami"), { ok: true, value: null });
});

test("a logout during a silent renewal keeps the renewed launcher token out", async () => {
  await signedIn();
  community.hold.refresh = held();
  const seen = communityHost.log.length;
  const viewer = await l.begin("fetch_launcher_viewer");
  await waitFor(() => communityHost.log.slice(seen).some((r) => r.path.endsWith("/refresh")), 15000, "the renewal");
  assert.deepEqual(await invoke("logout"), { ok: true, value: null });
  community.hold.refresh.release();
  delete community.hold.refresh;
  const r = await viewer.settle();
  answers.push(JSON.stringify(r));
  assert.equal(r.ok, false);
  assert.equal(await keyring.get("launcher-token"), "");
  assert.equal(await keyring.get("ms-refresh-token"), "");
});

test("no token handed out shows anywhere", async () => {
  const secrets = [...(await control("GET", "/__secrets")), MC_TOKEN, NEW_LAUNCHER, OLD_LAUNCHER];
  const events = [];
  for (const name of EVENTS) events.push(...(await l.events(name)).map((p) => JSON.stringify(p)));
  const seen = [...answers, ...events, l.driverLog(), readFileSync(printed, "utf8")].join("\n");
  for (const s of secrets) assert.equal(seen.includes(s), false, `leaked ${s.slice(0, 8)}`);
  const other = JSON.stringify(elsewhere.log);
  for (const s of secrets) assert.equal(other.includes(s), false, `sent elsewhere: ${s.slice(0, 8)}`);
});
