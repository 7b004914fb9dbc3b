// The community link on the real program (loopback build) against the fake community API with its push
// channel and the fake Microsoft services, with the tokens in a real keyring on a private session bus.
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { fakeControl, runProgram as run, startLauncher, unlockKeyring, waitFor as until } from "../e2e/harness.mjs";

const caDir = process.env.QV_LOOPBACK_CA_DIR;
const communityPort = Number(process.env.QV_COMMUNITY_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const profileId = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";
const token = "qvl-e2e-7d1c0b9a";
const discordId = "412345678901234567";

const community = (method, path, body) => fakeControl(communityPort, method, path, body);
const microsoft = (method, path, body) => fakeControl(signInPort, method, path, body);

const keyring = async (user) =>
  (await run("secret-tool", ["lookup", "service", "com.quorvane.launcher", "username", user])).out;
const clearKeyring = (user) => run("secret-tool", ["clear", "service", "com.quorvane.launcher", "username", user]);

function startFake(bin, args) {
  const child = spawn(bin, args, { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => String(d).startsWith("ready") && resolve(child));
    child.on("exit", (code) => reject(new Error(`${bin} ended with ${code}`)));
  });
}

const events = ["deep-link://new-url", "launcher://identity-sync", "launcher://wallet-sync", "launcher://device-code"];
async function start() {
  const l = await startLauncher();
  for (const name of events) await l.record(name);
  return l;
}

let fakes = [];
let l;
let page;
before(async () => {
  const cert = join(caDir, "server.pem");
  if (existsSync(cert)) {
    const sans = spawnSync("openssl", ["x509", "-noout", "-ext", "subjectAltName", "-in", cert]).stdout.toString();
    if (!sans.includes("login.localhost")) rmSync(caDir, { recursive: true, force: true });
  }
  await unlockKeyring();
  fakes.push(
    await startFake(process.env.QV_FAKE_MICROSOFT_BIN, ["--port", String(signInPort), "--ca-dir", caDir, "--interval", "1"]),
  );
  fakes.push(
    await startFake(process.env.QV_FAKE_COMMUNITY_BIN, [
      "--port", String(communityPort), "--ca-dir", caDir, "--accept", token, "--mc-uuid", profileId,
    ]),
  );
  l = await start();
});

after(async () => {
  if (l) await l.stop();
  for (const f of fakes) f.kill("SIGTERM");
});

test("the link page's state comes back through a second start's deep link and stores the launcher token", async () => {
  const begun = await l.invoke("begin_discord_link");
  assert.equal(begun.ok, true, JSON.stringify(begun));
  page = begun.value;
  assert.match(page.state, /^[0-9a-f]{32}$/);
  assert.equal(page.url, `https://localhost:${communityPort}/launcher/link?state=${page.state}`);

  const link = `ostrel-launcher://auth/callback?token=${token}&state=${page.state}`;
  const second = await l.startAgain([link]);
  assert.equal(second.code, 0, second.stderr);
  const [[url]] = await l.waitForEvent("deep-link://new-url", 1);
  assert.equal(url, link);

  const linked = await l.invoke("complete_discord_link", { callbackUrl: url, state: page.state });
  assert.equal(linked.ok, true, JSON.stringify(linked));
  assert.equal(linked.value.discordId, discordId);
  assert.equal(linked.value.whitelisted, true);
  assert.deepEqual(linked.value.whitelistedServers, ["main"]);
  assert.equal(await keyring("launcher-token"), token);
});

test("a replayed or foreign state is refused and stores nothing", async () => {
  assert.equal((await clearKeyring("launcher-token")).code, 0);
  const refusal = "인증 실패: 딥링크 state 불일치 — 연동을 다시 시도해 주세요(CSRF 방어)";
  const replay = `ostrel-launcher://auth/callback?token=${token}&state=${page.state}`;
  assert.deepEqual(await l.invoke("complete_discord_link", { callbackUrl: replay, state: page.state }), {
    ok: false,
    error: refusal,
  });
  const fresh = (await l.invoke("begin_discord_link")).value;
  const foreign = "0123456789abcdef0123456789abcdef";
  for (const [sent, expected] of [
    [foreign, fresh.state], // the callback carries another state than the one issued
    [foreign, foreign], // a state the launcher never issued
  ]) {
    const callbackUrl = `ostrel-launcher://auth/callback?token=${token}&state=${sent}`;
    assert.deepEqual(await l.invoke("complete_discord_link", { callbackUrl, state: expected }), {
      ok: false,
      error: refusal,
    });
  }
  assert.equal(await keyring("launcher-token"), "");
  assert.deepEqual(await l.invoke("fetch_launcher_viewer").then((r) => r.ok), false);
});

test("with the token stored, the push channel subscribes and its identity notice reaches the page", async () => {
  const again = (await l.invoke("begin_discord_link")).value;
  const callbackUrl = `ostrel-launcher://auth/callback?token=${token}&state=${again.state}`;
  assert.equal((await l.invoke("complete_discord_link", { callbackUrl, state: again.state })).ok, true);
  // The channel tried without a token at start-up and now waits out its back-off: a restart connects at once.
  await l.stop();
  l = await start();
  await until(async () => (await community("GET", "/__push-log")).open === 1, 10000, "the push connection");
  const log = await community("GET", "/__push-log");
  assert.equal(log.authorizations.at(-1), `Bearer ${token}`);
  assert.deepEqual(log.frames.slice(-2), ['{"topic":"identity","type":"subscribe"}', '{"topic":"wallet","type":"subscribe"}']);

  const before = (await l.events("launcher://identity-sync")).length;
  await community("POST", "/__push", "identity");
  await l.waitForEvent("launcher://identity-sync", before + 1, 5000);
  assert.deepEqual((await l.events("launcher://identity-sync")).at(-1), null);
  assert.deepEqual(await l.invoke("fetch_launcher_viewer"), {
    ok: true,
    value: { discordId, displayName: "큐보" },
  });
});

test("after the Microsoft sign-in the precondition is ok, and pair_mismatch when the pair differs", async () => {
  const login = l.invoke("login");
  await l.waitForEvent("launcher://device-code", 1, 15000);
  await microsoft("POST", "/__approve");
  const signedIn = await login;
  assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
  assert.equal(signedIn.value.mcUuid, profileId);

  const ok = await l.invoke("check_launch_precondition");
  assert.equal(ok.ok, true, JSON.stringify(ok));
  assert.equal(ok.value.kind, "ok");

  await community("POST", "/__pair", "ffffffffffffffffffffffffffffffff");
  const mismatch = await l.invoke("check_launch_precondition");
  await community("POST", "/__pair", "");
  assert.equal(mismatch.ok, true, JSON.stringify(mismatch));
  assert.equal(mismatch.value.kind, "pair_mismatch");
  assert.equal(JSON.stringify(mismatch.value).includes("ffffffffffffffffffffffffffffffff"), true);
});

test("on the account page, a wallet:changed frame reloads the wallet once; other frames reload nothing", async () => {
  const viewer = (points) => JSON.stringify({ discordId, displayName: "큐보", points, siteProgress: { level: 3 } });
  const viewerLoads = async () => (await community("GET", "/__requests")).filter((r) => r === "GET viewer").length;
  const shown = () =>
    l.script(
      `const t = (id) => document.getElementById(id)?.textContent ?? null;
       return { kind: t("account-kind"), wallet: t("viewer-wallet") };`,
    );
  await community("POST", "/__viewer", viewer(1200));
  await l.navigate("quorvane-app://localhost/gallery.html#account");
  for (const name of events) await l.record(name);
  await until(async () => {
    const s = await shown();
    return s.kind === "ready" && s.wallet.includes("1200");
  }, 15000, "the ready state with the first wallet");
  // The start's loads are over once the count holds still for a moment.
  let loads = await viewerLoads();
  await until(async () => {
    await new Promise((r) => setTimeout(r, 300));
    const now = await viewerLoads();
    const still = now === loads;
    loads = now;
    return still;
  }, 5000, "the start's viewer loads to end");
  assert.equal((await l.events("launcher://wallet-sync")).length, 0);

  const connections = (await community("GET", "/__push-log")).upgrades;
  await community("POST", "/__viewer", viewer(900));
  // Frames that announce no change: an unknown type, the marker without its quotes and in other letter
  // case, the identity marker in a binary frame, a ping. Then the wallet notice, in order on one connection.
  for (const body of [
    'text:{"event":"season:changed"}',
    'text:{"event":"season:changed","note":"wallet:changed later"}',
    'text:{"event":"Wallet:Changed"}',
    "binary",
    "ping",
    "wallet",
  ]) {
    await community("POST", "/__push", body);
  }
  await l.waitForEvent("launcher://wallet-sync", 1, 5000);
  await until(async () => (await shown()).wallet.includes("900"), 5000, "the reloaded wallet");
  assert.deepEqual(JSON.parse((await shown()).wallet), { points: 900, siteProgress: { level: 3 } });
  // One event for the six frames, and one load after it (the page asked nothing between the two answers).
  assert.deepEqual(await l.events("launcher://wallet-sync"), [null]);
  assert.deepEqual(await l.events("launcher://identity-sync"), []);
  assert.equal(await viewerLoads(), loads + 1);
  // The same connection throughout: the event is not the one a reconnection sends.
  assert.equal((await community("GET", "/__push-log")).upgrades, connections);
  await community("POST", "/__viewer", "");
});

test("logout empties both keyring entries and whoami answers null", async () => {
  assert.notEqual(await keyring("ms-refresh-token"), "");
  assert.deepEqual(await l.invoke("logout"), { ok: true, value: null });
  assert.equal(await keyring("ms-refresh-token"), "");
  assert.equal(await keyring("launcher-token"), "");
  assert.deepEqual(await l.invoke("whoami"), { ok: true, value: null });
});

// Each close of the window sends the push connection's close frame before the process ends
// (QV_E2E_CLOSES rounds, 3 by default).
test("closing the window ends the push channel with its close frame and the timer: the process exits within 2 s", async () => {
  // Fresh starts with a token, so that a push connection is open when the window closes.
  const store = await run(
    "secret-tool",
    ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"],
    token,
  );
  assert.equal(store.code, 0);
  const rounds = Number(process.env.QV_E2E_CLOSES || 3);
  let framed = 0;
  for (let round = 0; round < rounds; round++) {
    await l.stop();
    l = await start();
    await until(async () => (await community("GET", "/__push-log")).open === 1, 10000, "the push connection");
    const closesBefore = (await community("GET", "/__push-log")).clientCloses;
    const pid = l.pid;
    assert.ok(readdirSync(`/proc/${pid}/task`).length > 1);
    const closedAt = Date.now();
    await l.closeWindow().catch(() => {});
    await until(
      () => {
        try {
          process.kill(pid, 0);
          return false;
        } catch {
          return true;
        }
      },
      5000,
      "the launcher to exit",
    );
    const took = Date.now() - closedAt;
    assert.ok(took < 2000, `exit took ${took} ms`);
    await until(async () => (await community("GET", "/__push-log")).open === 0, 2000, "the push connection to end");
    if ((await community("GET", "/__push-log")).clientCloses === closesBefore + 1) framed++;
  }
  assert.equal(framed, rounds, `close frames: ${framed} of ${rounds}`);
});
