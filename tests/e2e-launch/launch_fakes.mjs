// What a real launch needs beside the community and the Microsoft fakes: the game-file hosts and the
// player's Java.
import { execFileSync } from "node:child_process";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";

import { listenOnPort } from "../e2e/harness.mjs";
import { sha } from "../e2e-content/fake_content_server.mjs";

// The game-file hosts on port + 3: a version manifest, one version whose client jar is the test game, an
// asset index with one object. Every *.localhost name of the game files reaches this one server.
// Answers the function that closes it.
export async function startGameFiles({ port, caDir, work }) {
  const files = new Map();
  const base = (host) => `https://${host}.localhost:${port + 3}`;
  const serve = (host, path, bytes) => {
    files.set(path, Buffer.from(bytes));
    return base(host) + path;
  };
  const jar = join(work, "client.jar");
  execFileSync(process.env.QV_JAR, ["cf", jar, "-C", process.env.QV_TEST_GAME_DIR, "."]);
  const client = readFileSync(jar);
  const asset = "{\"e2e\":\"한국어\"}";
  const assetHash = sha("sha1", asset);
  serve("resources", `/${assetHash.slice(0, 2)}/${assetHash}`, asset);
  const index = JSON.stringify({ objects: { "minecraft/lang/ko_kr.json": { hash: assetHash, size: Buffer.byteLength(asset) } } });
  const version = JSON.stringify({
    id: "1.21.1",
    downloads: { client: { url: serve("meta", "/versions/1.21.1/client.jar", client), sha1: sha("sha1", client), size: client.length } },
    mainClass: "TestGame",
    libraries: [],
    assetIndex: { id: "17", sha1: sha("sha1", index), url: serve("meta", "/indexes/17.json", index) },
    minecraftArguments:
      "--username ${auth_player_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --gameDir ${game_directory}",
    javaVersion: { component: "java-runtime-gamma", majorVersion: 17 },
  });
  const versionUrl = serve("meta", "/v1/packages/1.21.1.json", version);
  serve("meta", "/mc/game/version_manifest_v2.json", JSON.stringify({
    latest: { release: "1.21.1" },
    versions: [{ id: "1.21.1", type: "release", url: versionUrl, sha1: sha("sha1", version) }],
  }));
  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      const body = files.get(new URL(req.url, "https://x").pathname);
      if (!body) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "content-length": body.length }).end(body);
    },
  );
  await listenOnPort(server, port + 3);
  return () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
}

// The player's Java: a script that reads the test game's script from a file (written with `setGame`)
// before it runs java in its own process, so one program run covers every way the game may go.
export function playerJava(work) {
  const script = join(work, "game-script");
  const java = join(work, "java");
  writeFileSync(java, `#!/bin/sh\nQV_TEST_GAME="$(cat "${script}")"\nexport QV_TEST_GAME\nexec "${process.env.QV_JAVA}" "$@"\n`);
  chmodSync(java, 0o755);
  return { java, setGame: (text) => writeFileSync(script, text) };
}

// The community's profile "main" (the game files' version, no loader) with one mod, hud-mod.jar, whose
// bytes the content fake serves (`serving` adds its options, such as chunkMs).
export function offerMainProfile(content, port, mod, serving = {}) {
  const bytes = Buffer.from(mod);
  content.files.set("hud-mod.jar", { bytes, ...serving });
  content.manifests.set("main", {
    schemaVersion: 1,
    profile: "main",
    displayName: "메인",
    minecraft: { version: "1.21.1", javaMajor: 17 },
    loader: { type: "VANILLA" },
    mods: [{ name: "hud-mod.jar", url: `https://cdn.localhost:${port}/c/hud-mod.jar`, sha256: sha("sha256", bytes), size: bytes.length, side: "CLIENT" }],
    resourcepacks: [],
    configs: [],
    maintenance: false,
    contentVersion: "e2e-1",
  });
}
