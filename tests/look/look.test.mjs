// The game look on the real program (loopback build): the game-asset scheme read from the page with the
// fixture's shared game-files folder, the installed version, a player's skin through the loopback session
// server and texture host, and a profile's screenshots.
// Run through tests/e2e/run.sh (display, private D-Bus session, private HOME and XDG folders).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import https from "node:https";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { startLauncher } from "../e2e/harness.mjs";

const work = process.env.QV_E2E_WORK;
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const skinPort = Number(process.env.QV_LOOPBACK_PORT) + 2;
const PLAYER = "0123456789abcdef0123456789abcdef";
const HASH = "5c7a".padEnd(64, "e");
const ASSET = "quorvane-asset://localhost/";

function fakeLog() {
  return new Promise((resolve, reject) => {
    const req = https.get(
      {
        host: "127.0.0.1",
        port: skinPort,
        path: "/__requests",
        ca: readFileSync(join(process.env.QV_LOOPBACK_CA_DIR, "ca.pem")),
        servername: "session.localhost",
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

let fake;
let l;
before(async () => {
  // The shared game files and 70 screenshots of profile "main", plus a newer link to a picture outside.
  execFileSync(process.env.QV_PYTHON, [
    process.env.QV_LOOK_FIXTURE_SCRIPT,
    join(appData, "shared"),
    "--screenshots",
    join(appData, "instances", "main", "screenshots"),
    "70",
  ]);
  const outside = join(work, "outside.png");
  writeFileSync(outside, "\x89PNG secret");
  const link = join(appData, "instances", "main", "screenshots", "zz-link.png");
  symlinkSync(outside, link);
  const later = new Date(2_000_000_000 * 1000);
  utimesSync(outside, later, later);

  fake = spawn(process.env.QV_FAKE_SKIN_SERVER_BIN, [
    "--port", String(skinPort), "--ca-dir", process.env.QV_LOOPBACK_CA_DIR, "--player", PLAYER, HASH,
  ], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    fake.stdout.on("data", (d) => String(d).includes("ready") && resolve());
    fake.on("exit", (code) => reject(new Error(`fake skin server ended (${code})`)));
  });
  l = await startLauncher();
});

after(async () => {
  await l?.stop();
  fake?.kill("SIGTERM");
});

// Reading the pixels back proves the answer's Access-Control-Allow-Origin is the page's own origin: any
// other value taints the canvas and getImageData throws.
test("a texture drawn from the scheme can be read back from a canvas, and fetch() reads it too", async () => {
  const r = await l.asyncScript(
    `const done = arguments[1];
     const url = arguments[0] + "jar/assets/minecraft/textures/gui/sprites/hud/heart/full.png";
     const img = new Image();
     img.crossOrigin = "anonymous";
     img.onload = async () => {
       try {
         const c = document.createElement("canvas");
         c.width = img.naturalWidth; c.height = img.naturalHeight;
         const g = c.getContext("2d");
         g.drawImage(img, 0, 0);
         const px = Array.from(g.getImageData(4, 4, 1, 1).data);
         const res = await fetch(url);
         const bytes = new Uint8Array(await res.arrayBuffer());
         done({ size: [img.naturalWidth, img.naturalHeight], px, status: res.status,
                type: res.headers.get("content-type"), cache: res.headers.get("cache-control"),
                head: Array.from(bytes.slice(0, 4)) });
       } catch (e) { done({ failed: String(e) }); }
     };
     img.onerror = () => done({ failed: "image did not load" });
     img.src = url;`,
    [ASSET],
  );
  assert.deepEqual(r, {
    size: [9, 9],
    px: [220, 20, 20, 255],
    status: 200,
    type: "image/png",
    cache: "public, max-age=3600",
    head: [0x89, 0x50, 0x4e, 0x47],
  });
});

test("refusals: an escaped traversal, another route, a missing entry", async () => {
  const r = await l.asyncScript(
    `const done = arguments[1];
     const paths = ["jar/assets/minecraft/textures/gui/..%2F..%2Flang%2Fko_kr.json", "jar/assets/minecraft/lang/ko_kr.json",
                    "jar/assets/minecraft/textures/gui/absent.png", "lang/ko_kr.json",
                    "jar%2Fassets%2Fminecraft%2Fitems%2Fversion_marker.json"];
     Promise.all(paths.map((p) => fetch(arguments[0] + p).then(async (res) => [res.status, (await res.text()).slice(0, 20)])))
       .then(done, (e) => done({ failed: String(e) }));`,
    [ASSET],
  );
  assert.deepEqual(r, [
    [403, "forbidden"],
    [403, "forbidden"],
    [404, "not found"],
    [200, '{"block.minecraft.st'],
    [200, '{"version":"1.21.11"'], // "%2F" acts as "/"
  ]);
});

test("game_assets_status answers the installed version", async () => {
  assert.deepEqual(await l.invoke("game_assets_status"), { ok: true, value: { available: true, version: "1.21.11" } });
});

test("fetch_skin downloads once, then answers from memory; the scheme serves the file", async () => {
  const want = { ok: true, value: { assetPath: `skin/${HASH}.png`, variant: "classic" } };
  assert.deepEqual(await l.invoke("fetch_skin", { uuid: PLAYER }), want);
  assert.ok(existsSync(join(appData, "skins", `${HASH}.png`)));
  assert.deepEqual(await l.invoke("fetch_skin", { uuid: PLAYER.toUpperCase() }), want);
  assert.deepEqual(await fakeLog(), [`/session/minecraft/profile/${PLAYER}`, `/texture/${HASH}`]);
  const r = await l.asyncScript(
    `const done = arguments[2];
     fetch(arguments[0] + "skin/" + arguments[1] + ".png").then((res) => done([res.status, res.headers.get("cache-control")]))`,
    [ASSET, HASH],
  );
  assert.deepEqual(r, [200, "public, max-age=31536000, immutable"]);
  assert.deepEqual(await l.invoke("fetch_skin", { uuid: "xyz" }), { ok: false, error: "잘못된 MC UUID" });
});

test("list_screenshots answers the 60 newest of 70, newest first, without the link", async () => {
  const r = await l.invoke("list_screenshots", { profile: "main" });
  assert.equal(r.ok, true);
  assert.equal(r.value.total, 70);
  assert.equal(r.value.items.length, 60);
  assert.equal(r.value.items[0].fileName, "shot-069.png");
  assert.equal(r.value.items[59].fileName, "shot-010.png");
  assert.ok(r.value.items[0].dataUrl.startsWith("data:image/png;base64,iVBORw0KGgo"));
  assert.ok(r.value.items.every((i) => i.fileName !== "zz-link.png"));
  assert.equal(r.value.items[0].modifiedMs, (1_700_000_000 + 69 * 60) * 1000);
});
