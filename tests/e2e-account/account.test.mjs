// The account provider in the real program (loopback build), on the test page that shows it alone:
// its start with an empty keyring, a Microsoft sign-in through it against the fake Microsoft services,
// and the account state the community's pairing gives (a small community fake in this process answers
// whitelist-status and viewer). The keyring is a real one on a private session bus. Run through
// tests/e2e/run.sh.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { fakeControl, listenOnPort, runProgram as run, startLauncher, unlockKeyring } from "../e2e/harness.mjs";

const caDir = process.env.QV_LOOPBACK_CA_DIR;
const communityPort = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const PAGE = "quorvane-app://localhost/gallery.html#account";
const profileId = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4"; // the fake Microsoft services' player
const LAUNCHER_TOKEN = "qvl-account-e2e";
const API = "/api/minecraft/launcher/";

const keyring = {
  get: async (user) => (await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", user])).out,
  set: (user, secret) =>
    run("secret-tool", ["store", "--label=x", "service", "com.quorvane.launcher", "username", user], secret),
};

// A control request to the fake Microsoft services.
const microsoft = (method, path, body) => fakeControl(signInPort, method, path, body);

// The community's answers the account state depends on: the pairing (whitelist-status) and the member's
// viewer, for the one launcher token; every request is logged.
function startCommunity() {
  const fake = {
    whitelist: null,
    viewer: null,
    log: [],
  };
  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      const path = new URL(req.url, "https://x").pathname;
      fake.log.push({ method: req.method, path, authorization: req.headers.authorization ?? null });
      const reply = (status, value) => {
        const body = JSON.stringify(value);
        res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(body) });
        res.end(body);
      };
      if (req.headers.authorization !== `Bearer ${LAUNCHER_TOKEN}`) return reply(401, {});
      if (req.method === "GET" && path === `${API}whitelist-status`) return reply(200, fake.whitelist);
      if (req.method === "GET" && path === `${API}viewer`) return reply(200, fake.viewer);
      reply(404, {});
    },
  );
  return listenOnPort(server, communityPort).then(
    () => {
      fake.close = () => {
        server.closeAllConnections();
        return new Promise((r) => server.close(r));
      };
      return fake;
    },
    (e) => {
      throw new Error(`community fake cannot listen on ${communityPort}: ${e.message}`);
    },
  );
}

const paired = (over = {}) => ({
  discordId: "4242",
  mcLinked: true,
  mcUsername: "QvSteve",
  mcUuid: "0f3c7a5e-9b2d-4c1a-a8e6-d3b7c5f1e2a4",
  whitelistedServers: ["survival-1"],
  ...over,
});

let microsoftFake;
let community;
let l;

// What the page shows of the provider.
const shown = () =>
  l.script(
    `const t = (id) => document.getElementById(id)?.textContent ?? null;
     return { kind: t("account-kind"), error: t("account-error"), code: t("account-device-code"),
              identity: t("account-identity"), viewer: t("viewer-display"), wallet: t("viewer-wallet") };`,
  );
async function waitFor(check, what, ms = 15000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await shown();
    if (check(last)) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; the page shows ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const settled = (s) => s.kind !== null && s.kind !== "loading";
const click = async (selector) => {
  const found = await l.command("POST", "/element", { using: "css selector", value: selector });
  await l.command("POST", `/element/${Object.values(found)[0]}/click`, {});
};
// A fresh start of the page: the provider boots again from what the backend holds.
async function reload() {
  await l.script("window.__before = true; location.reload(); return true");
  const end = Date.now() + 15000;
  while (Date.now() < end) {
    const fresh = await l
      .script("return !window.__before && !!window.__QUORVANE__ && document.readyState === 'complete'")
      .catch(() => false);
    if (fresh) return waitFor(settled, "the provider's start");
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the page did not load again");
}

before(async () => {
  // The CA of an earlier build may lack the sign-in host names: the fake makes a fresh one then.
  const cert = join(caDir, "server.pem");
  if (existsSync(cert)) {
    const sans = spawnSync("openssl", ["x509", "-noout", "-ext", "subjectAltName", "-in", cert]).stdout.toString();
    if (!sans.includes("login.localhost")) rmSync(caDir, { recursive: true, force: true });
  }
  await unlockKeyring();
  microsoftFake = spawn(
    process.env.QV_FAKE_MICROSOFT_BIN,
    ["--port", String(signInPort), "--ca-dir", caDir, "--interval", "1"],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  await new Promise((resolve, reject) => {
    microsoftFake.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    microsoftFake.on("exit", (code) => reject(new Error(`fake Microsoft services ended with ${code}`)));
  });
  community = await startCommunity();
  l = await startLauncher();
  await l.navigate(PAGE);
});

after(async () => {
  await l?.stop();
  await community?.close();
  microsoftFake?.kill("SIGTERM");
});

test("with an empty keyring the provider boots to anon and asks the community nothing", async () => {
  const s = await waitFor(settled, "the provider's start");
  assert.deepEqual(s, { kind: "anon", error: "", code: "", identity: "", viewer: "", wallet: "" });
  assert.deepEqual(community.log, []);
});

test("a cancel while the device code is polled returns to anon and keeps no token", async () => {
  await click("#ms-login");
  const pending = await waitFor((s) => s.code !== "", "the device code");
  assert.equal(pending.kind, "ms_pending");
  assert.equal(pending.code, "QVTEST-42");
  await click("#ms-cancel");
  const s = await waitFor((x) => x.kind !== "ms_pending", "the end of the sign-in");
  assert.deepEqual(s, { kind: "anon", error: "", code: "", identity: "", viewer: "", wallet: "" });
  assert.equal(await keyring.get("ms-refresh-token"), "");
});

test("a sign-in through the provider ends in ready by the community's pairing; the viewer follows", async () => {
  community.whitelist = paired();
  community.viewer = { discordId: "4242", nickname: "스티브", points: 1200, siteProgress: { level: 3 } };
  assert.equal((await keyring.set("launcher-token", LAUNCHER_TOKEN)).code, 0);

  // The launcher token alone is no signed-in player: still anon after a start.
  assert.equal((await reload()).kind, "anon");

  await click("#ms-login");
  await waitFor((s) => s.code === "QVTEST-42", "the device code");
  await microsoft("POST", "/__approve");
  const s = await waitFor((x) => x.kind === "ready" && x.wallet !== "", "ready with the member's viewer");
  assert.equal(s.error, "");
  const identity = JSON.parse(s.identity);
  assert.equal(identity.mcUuid, profileId);
  assert.equal(identity.mcUsername, "QvSteve");
  assert.equal(identity.discordId, "4242");
  assert.equal(identity.mismatchKind, "match");
  assert.deepEqual(JSON.parse(s.viewer), { discordId: "4242", nickname: "스티브" });
  assert.deepEqual(JSON.parse(s.wallet), { points: 1200, siteProgress: { level: 3 } });
  assert.match(await keyring.get("ms-refresh-token"), /^msrt-/);
  const asked = community.log.map((r) => `${r.method} ${r.path.slice(API.length)} ${r.authorization}`);
  assert.ok(asked.includes(`GET whitelist-status Bearer ${LAUNCHER_TOKEN}`), asked.join("\n"));
  assert.ok(asked.includes(`GET viewer Bearer ${LAUNCHER_TOKEN}`), asked.join("\n"));

  // The page side of the wallet reload: the backend's wallet event loads the viewer again.
  community.viewer = { ...community.viewer, points: 900 };
  await l.script("window.__QUORVANE__.__dispatch('launcher://wallet-sync', 'null'); return true");
  const again = await waitFor((x) => x.wallet.includes("900"), "the reloaded wallet", 5000);
  assert.deepEqual(JSON.parse(again.wallet), { points: 900, siteProgress: { level: 3 } });
});

test("a start with both tokens in the keyring lands in the state the pairing gives", async () => {
  const cases = [
    { name: "same Minecraft account", whitelist: paired(), kind: "ready", mismatch: "match" },
    {
      name: "another Minecraft account linked",
      whitelist: paired({ mcUuid: "11111111-2222-3333-4444-555555555555", mcUsername: "Other" }),
      kind: "mismatch",
      mismatch: "pair_mismatch",
    },
    {
      name: "no Minecraft account linked",
      whitelist: paired({ mcLinked: false, mcUuid: null, mcUsername: null }),
      kind: "mismatch",
      mismatch: "no_link",
    },
  ];
  for (const c of cases) {
    community.whitelist = c.whitelist;
    const s = await reload();
    assert.equal(s.kind, c.kind, c.name);
    assert.equal(s.error, "", c.name);
    const identity = JSON.parse(s.identity);
    assert.equal(identity.mismatchKind, c.mismatch, c.name);
    assert.equal(identity.mcUsername, "QvSteve", c.name);
  }
  // A logout through the provider empties both keyring entries and returns to anon.
  await click("#logout");
  const out = await waitFor((x) => x.kind === "anon", "anon after the logout");
  assert.equal(out.identity, "");
  assert.equal(await keyring.get("ms-refresh-token"), "");
  assert.equal(await keyring.get("launcher-token"), "");
});
