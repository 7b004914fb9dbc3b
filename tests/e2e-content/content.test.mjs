// install and the community lists on the real program (loopback build, launcher token in a real keyring):
// a FABRIC profile with 30 mods, 2 resource packs and configs from two content hosts, the unchanged second
// run, removals, a player's config, an escaping path, and a kill -9 in the middle of a cold install.
// Run through tests/e2e/run.sh (display, private D-Bus session, private HOME and XDG folders).
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { runProgram as run, startLauncher, unlockKeyring } from "../e2e/harness.mjs";
import { sha, startFakeContentServer } from "./fake_content_server.mjs";

const port = Number(process.env.QV_LOOPBACK_PORT);
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const instance = (profile) => join(appData, "instances", profile);

let fake;
let l;

// Content of one file, served by the fake at /c/<name> on the community host or the foreign one.
function serve(name, bytes, { community = true, ...timing } = {}) {
  fake.files.set(name, { bytes: Buffer.from(bytes), ...timing });
  return `https://${community ? "cdn.localhost" : "127.0.0.1"}:${port}/c/${encodeURIComponent(name)}`;
}

function modEntry(name, bytes, opts) {
  return { name, url: serve(name, bytes, opts), sha256: sha("sha256", bytes), size: bytes.length, side: "CLIENT" };
}

function profileManifest(profile, { mods, resourcepacks = [], configs = [] }) {
  return {
    schemaVersion: 1,
    profile,
    displayName: "테스트",
    minecraft: { version: "1.21.1", javaMajor: 21 },
    loader: { type: "FABRIC", version: "0.16.5" },
    mods,
    resourcepacks,
    configs,
    maintenance: false,
    contentVersion: "e2e",
  };
}

// Installs and answers the command's result with the progress events it sent.
async function install(profile) {
  await l.script("window.__e2eEvents && (window.__e2eEvents['launcher://progress'] = [])");
  await l.record("launcher://progress");
  const answer = await l.invoke("install", { profile });
  const events = await l.events("launcher://progress");
  return { answer, events };
}

// Every file below a folder, as relative paths.
function listFiles(dir, prefix = "") {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? listFiles(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
  );
}

function expectWhole(folder, manifest) {
  for (const m of manifest.mods) assert.equal(sha("sha256", readFileSync(join(folder, "mods", m.name))), m.sha256, m.name);
  for (const p of manifest.resourcepacks) {
    assert.equal(sha("sha1", readFileSync(join(folder, "resourcepacks", p.name))), p.sha1, p.name);
  }
  for (const c of manifest.configs) assert.equal(sha("sha256", readFileSync(join(folder, c.path))), c.sha256, c.path);
}

before(async () => {
  await unlockKeyring();
  const stored = await run(
    "secret-tool",
    ["store", "--label=x", "service", "com.quorvane.launcher", "username", "launcher-token"],
    "tok",
  );
  assert.equal(stored.code, 0, stored.err);
  fake = await startFakeContentServer({
    port,
    caDir: process.env.QV_LOOPBACK_CA_DIR,
    fakeServerBin: process.env.QV_FAKE_SERVER_BIN,
  });
  l = await startLauncher();
});

after(async () => {
  await l?.stop();
  await fake?.close();
});

const mods = [];
let survival;

test("install fills the game folder from both hosts and reports each step", async () => {
  for (let i = 0; i < 30; i++) mods.push(modEntry(`mod-${i}.jar`, `mod ${i} `.repeat(200 + i), { community: i % 3 !== 0 }));
  const packs = ["a", "b"].map((n) => {
    const bytes = Buffer.alloc(300_000 + n.charCodeAt(0), n);
    return { name: `${n}.zip`, url: serve(`${n}.zip`, bytes), sha1: sha("sha1", bytes), size: bytes.length, required: n === "a" };
  });
  const cfg = (path, text, overwrite) => ({
    path, url: serve(path.replaceAll("/", "_"), text, { community: false }), sha256: sha("sha256", text), size: text.length, overwrite,
  });
  survival = profileManifest("survival", {
    mods,
    resourcepacks: packs,
    configs: [cfg("config/hud.json", '{"scale":2}', false), cfg("config/keys.toml", "k = 1\n", true), cfg("options-extra.txt", "x\n")],
  });
  fake.manifests.set("survival", survival);

  const { answer, events } = await install("survival");
  assert.deepEqual(answer, { ok: true, value: null });
  expectWhole(instance("survival"), survival);

  assert.ok(events.every((e) => e.step === "content" && e.profile === "survival"));
  assert.deepEqual(events[0], { profile: "survival", step: "content", fraction: 0, done: 0, total: null, label: "매니페스트 조회" });
  assert.equal(events[1].label, "diff 계산 완료 — 받을 파일 35개, 삭제 0개");
  assert.deepEqual([events.at(-1).label, events.at(-1).done, events.at(-1).total], ["동기화 완료", 35, 35]);
  assert.ok(events.some((e) => /^다운로드 \d+\/35 — mods\/mod-\d+\.jar$/.test(e.label)));

  const state = JSON.parse(readFileSync(join(instance("survival"), "state.json"), "utf8"));
  assert.equal(Object.keys(state.files).length, 35);
  assert.equal(state.legacy_cleaned, true);
  assert.deepEqual(state.files["mods/mod-0.jar"], { algo: "sha256", hash: mods[0].sha256, size: mods[0].size });

  // The token goes to the community's content host and never to the foreign one.
  const content = fake.contentLog();
  assert.equal(content.length, 35);
  for (const r of content) assert.equal(r.authorization, r.host.startsWith("cdn.localhost") ? "Bearer tok" : null, r.path);
  assert.ok(content.some((r) => r.authorization === null));
});

test("a second install sends the two events of an unchanged run and fetches no content", async () => {
  fake.log.length = 0;
  const { answer, events } = await install("survival");
  assert.deepEqual(answer, { ok: true, value: null });
  assert.deepEqual(
    events.map((e) => [e.label, e.fraction, e.done, e.total]),
    [
      ["매니페스트 조회", 0, 0, null],
      ["diff 계산 완료 — 받을 파일 0개, 삭제 0개", 1, 0, 0],
      ["최신 상태", 1, null, null],
    ],
  );
  assert.deepEqual(fake.log.map((r) => r.path), ["/api/minecraft/launcher/manifest"]);
});

test("a dropped mod is deleted and a player's config is kept", async () => {
  const folder = instance("survival");
  writeFileSync(join(folder, "config", "hud.json"), '{"scale":3}');
  const hud = survival.configs[0];
  const next = {
    ...survival,
    mods: survival.mods.slice(1),
    configs: [{ ...hud, url: serve("hud-2", '{"scale":4}'), sha256: sha("sha256", '{"scale":4}') }, ...survival.configs.slice(1)],
  };
  fake.manifests.set("survival", next);
  const { answer, events } = await install("survival");
  assert.deepEqual(answer, { ok: true, value: null });
  assert.equal(events[1].label, "diff 계산 완료 — 받을 파일 0개, 삭제 1개");
  assert.ok(!existsSync(join(folder, "mods", "mod-0.jar")));
  assert.equal(readFileSync(join(folder, "config", "hud.json"), "utf8"), '{"scale":3}');
  assert.ok(!("mods/mod-0.jar" in JSON.parse(readFileSync(join(folder, "state.json"), "utf8")).files));
});

test("a manifest path that leaves the folder fails with the escape text and writes nothing outside", async () => {
  const before = listFiles(appData);
  fake.manifests.set("escape", profileManifest("escape", {
    mods: [modEntry("inside.jar", "inside")],
    configs: [{ path: "../x", url: serve("x", "outside"), sha256: sha("sha256", "outside"), size: 7, overwrite: true }],
  }));
  fake.log.length = 0;
  const { answer } = await install("escape");
  assert.deepEqual(answer, { ok: false, error: "동기화 실패: 경로 거부(디렉토리 탈출 시도): ../x" });
  assert.ok(!existsSync(join(appData, "instances", "x")));
  const added = listFiles(appData).filter((f) => !before.includes(f));
  assert.deepEqual(added.sort(), ["instances/escape/mods/inside.jar", "instances/escape/state.json"]);
  assert.ok(!fake.log.some((r) => r.path === "/c/x"));
});

test("kill -9 in the middle of a cold install, then install again: every file is whole", async () => {
  const big = Buffer.alloc(6 * 1024 * 1024);
  for (let i = 0; i < big.length; i++) big[i] = (i * 31) & 0xff;
  const coldMods = Array.from({ length: 12 }, (_, i) => modEntry(`cold-${i}.jar`, `cold ${i} `.repeat(5000), { delayMs: 150 }));
  const cold = profileManifest("cold", {
    mods: coldMods,
    resourcepacks: [{ name: "big.zip", url: serve("big.zip", big, { chunkMs: 15 }), sha1: sha("sha1", big), size: big.length, required: true }],
  });
  fake.manifests.set("cold", cold);
  await l.record("launcher://progress");
  const pending = l.invoke("install", { profile: "cold" }).catch(() => null);
  // Wait until the big pack is half way through and some mods are written.
  const deadline = Date.now() + 20000;
  while (!((fake.streaming.get("big.zip") ?? 0) > big.length / 3) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.ok((fake.streaming.get("big.zip") ?? 0) < big.length, "the pack was still streaming");
  process.kill(l.pid, "SIGKILL");
  await pending;
  await l.stop();

  // Whatever sits at a final name is whole; the pack is not there yet.
  const folder = instance("cold");
  const byName = new Map(cold.mods.map((m) => [`mods/${m.name}`, m.sha256]));
  for (const f of listFiles(folder)) {
    if (byName.has(f)) assert.equal(sha("sha256", readFileSync(join(folder, f))), byName.get(f), f);
  }
  assert.ok(!existsSync(join(folder, "resourcepacks", "big.zip")));
  const half = listFiles(folder).filter((f) => /^resourcepacks\/big\.zip\.\d+\.part$/.test(f));
  assert.equal(half.length, 1, "the pack was cut off in its temporary file");
  assert.ok(readFileSync(join(folder, half[0])).length < big.length);
  assert.ok(!existsSync(join(folder, "state.json")));

  for (const f of fake.files.values()) {
    delete f.delayMs;
    delete f.chunkMs;
  }
  l = await startLauncher();
  const { answer } = await install("cold");
  assert.deepEqual(answer, { ok: true, value: null });
  expectWhole(folder, cold);
  assert.deepEqual(listFiles(folder).filter((f) => f.endsWith(".part")), []);
});

test("the community lists answer the server's documents and its failures", async () => {
  fake.lists.profiles = [{ status: 200, body: '{"profiles":[{"slug":"survival","displayName":"서바이벌","mcVersion":"1.21.1"}]}' }];
  fake.lists.news = [{ status: 200, body: "{}" }, { status: 503, body: "" }];
  fake.lists.surfaces = [{ status: 200, body: "<html>maintenance</html>", type: "text/html" }];
  assert.deepEqual(await l.invoke("list_profiles"), {
    ok: true,
    value: { profiles: [{ slug: "survival", displayName: "서바이벌", mcVersion: "1.21.1" }] },
  });
  assert.deepEqual(await l.invoke("fetch_news"), { ok: true, value: {} });
  assert.deepEqual(await l.invoke("fetch_news"), { ok: false, error: "동기화 실패: 매니페스트 요청 실패: HTTP 503" });
  assert.deepEqual(await l.invoke("fetch_launcher_surfaces"), {
    ok: false,
    error: "동기화 실패: 매니페스트 파싱 실패 (surfaces)",
  });

  // A refused token that the renewal repairs is invisible; a token refused for good is named by address.
  fake.accept = new Set(["tok2"]);
  fake.renew.set("tok", "tok2");
  fake.lists.surfaces = [{ status: 200, body: '{"rpg":true}' }];
  assert.deepEqual(await l.invoke("fetch_launcher_surfaces"), { ok: true, value: { rpg: true } });
  fake.accept = new Set();
  assert.deepEqual(await l.invoke("list_profiles"), {
    ok: false,
    error: `동기화 실패: 런처 토큰 거부됨 (401): https://api.localhost:${port}/api/minecraft/launcher/profiles`,
  });
  fake.log.length = 0;
  assert.deepEqual(await l.invoke("fetch_news"), {
    ok: false,
    error: "동기화 실패: 런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요",
  });
  assert.deepEqual(fake.log, []);
});
