// A scriptable fake of the community API and its content hosts, inside the test process, for the
// end-to-end tests of install and the community lists. It listens on the loopback build's fixed port with
// the test CA that build trusts; content is reachable as https://cdn.localhost:<port>/c/<name> (inside
// the community domain) and https://127.0.0.1:<port>/c/<name> (outside it).
//
//   const fake = await startFakeContentServer({ port, caDir, makeCa });
//   fake.manifests.set("survival", manifestObject)      // or { status: 503 }
//   fake.files.set("a.jar", { bytes, delayMs, chunkMs }) // chunkMs streams the body in 64 KiB pieces
//   fake.lists.profiles = [{ status: 200, body: "{}" }]  // one reply per request, the last one repeats
//   fake.log                                            // [{ method, path, host, authorization }]
//   fake.hudToken = "..."                               // POST hud/session answers it (120 s)
//   fake.answers.set("GET hud/server-status", value)    // any other API path: this JSON (or the value
//                                                       // a function returns), for the token
// POST verify-pair answers {"ok":true} for any player id.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, rmSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";

import { listenOnPort } from "../e2e/harness.mjs";

export const sha = (algo, bytes) => createHash(algo).update(bytes).digest("hex");

// The CA files of the loopback build, made by the fake community server program when they are missing or
// when their certificate lacks the content host.
async function ensureCa(caDir, fakeServerBin) {
  const cert = join(caDir, "server.pem");
  if (existsSync(cert)) {
    const san = execFileSync("openssl", ["x509", "-in", cert, "-noout", "-ext", "subjectAltName"]).toString();
    if (san.includes("cdn.localhost")) return;
    for (const f of ["ca.pem", "server.pem", "server.key"]) rmSync(join(caDir, f), { force: true });
  }
  const maker = spawn(fakeServerBin, ["--port", "0", "--ca-dir", caDir], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    maker.stdout.on("data", (d) => String(d).startsWith("ready") && resolve());
    maker.on("exit", (code) => reject(new Error(`CA maker ended with ${code}`)));
  });
  maker.kill("SIGTERM");
}

export async function startFakeContentServer({ port, caDir, fakeServerBin }) {
  await ensureCa(caDir, fakeServerBin);
  const fake = {
    manifests: new Map(),
    files: new Map(),
    lists: { profiles: [{ status: 200, body: "{}" }], news: [{ status: 200, body: "{}" }], surfaces: [{ status: 200, body: "{}" }] },
    listCalls: { profiles: 0, news: 0, surfaces: 0 },
    accept: new Set(["tok"]),
    renew: new Map(),
    log: [],
    streaming: new Map(), // name -> bytes sent so far of a body being streamed
    answers: new Map(), // "METHOD path under the API" -> JSON value, or a function that makes it
  };
  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => handle(fake, req, res),
  );
  try {
    await listenOnPort(server, port);
  } catch (e) {
    throw new Error(`fake content server cannot listen on ${port}: ${e.message}`);
  }
  fake.close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  fake.contentLog = () => fake.log.filter((r) => r.path.startsWith("/c/"));
  return fake;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function handle(fake, req, res) {
  const url = new URL(req.url, "https://x");
  const authorization = req.headers.authorization ?? null;
  fake.log.push({ method: req.method, path: url.pathname, query: url.search, host: req.headers.host, authorization });
  const reply = (status, body, type = "application/json") => {
    res.writeHead(status, { "content-type": type, "content-length": Buffer.byteLength(body) });
    res.end(body);
  };
  const bearer = authorization?.startsWith("Bearer ") ? authorization.slice(7) : null;
  const api = "/api/minecraft/launcher/";

  if (req.method === "POST" && url.pathname === `${api}refresh`) {
    const next = fake.renew.get(bearer);
    if (!next) return reply(401, "{}");
    fake.accept.add(next);
    return reply(200, JSON.stringify({ token: next }));
  }
  if (req.method === "POST" && url.pathname === `${api}verify-pair`) {
    if (!fake.accept.has(bearer)) return reply(401, "{}");
    return reply(200, JSON.stringify({ ok: true }));
  }
  if (req.method === "POST" && url.pathname === `${api}hud/session`) {
    if (!fake.accept.has(bearer) || !fake.hudToken) return reply(401, "{}");
    return reply(200, JSON.stringify({ token: fake.hudToken, expiresInSec: 120 }));
  }
  if (req.method === "GET" && url.pathname === `${api}manifest`) {
    if (!fake.accept.has(bearer)) return reply(401, "{}");
    const m = fake.manifests.get(url.searchParams.get("profile"));
    if (!m) return reply(404, "{}");
    if (m.status) return reply(m.status, m.body ?? "");
    return reply(200, JSON.stringify(m));
  }
  for (const name of ["profiles", "news", "surfaces"]) {
    if (req.method === "GET" && url.pathname === `${api}${name}`) {
      if (!fake.accept.has(bearer)) return reply(401, "{}");
      const script = fake.lists[name];
      const r = script[Math.min(fake.listCalls[name]++, script.length - 1)];
      return reply(r.status, r.body, r.type ?? "application/json");
    }
  }
  const answer = url.pathname.startsWith(api) && `${req.method} ${url.pathname.slice(api.length)}`;
  if (answer && fake.answers.has(answer)) {
    if (!fake.accept.has(bearer)) return reply(401, "{}");
    const value = fake.answers.get(answer);
    return reply(200, JSON.stringify(typeof value === "function" ? value() : value));
  }
  if (req.method === "GET" && url.pathname.startsWith("/c/")) {
    const name = decodeURIComponent(url.pathname.slice(3));
    const f = fake.files.get(name);
    if (!f) return reply(404, "not found", "text/plain");
    if (f.delayMs) await sleep(f.delayMs);
    if (!f.chunkMs) {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": f.bytes.length });
      return res.end(f.bytes);
    }
    res.writeHead(200, { "content-type": "application/octet-stream", "content-length": f.bytes.length });
    for (let at = 0; at < f.bytes.length && !res.destroyed; at += 65536) {
      res.write(f.bytes.subarray(at, at + 65536));
      fake.streaming.set(name, Math.min(at + 65536, f.bytes.length));
      await sleep(f.chunkMs);
    }
    return res.end();
  }
  reply(404, "{}");
}
