// The game-asset scheme from the page inside the real web view: 5,000 requests for a cached jar entry
// against the same bytes from the app's own embedded-file scheme, in one run.
//
//   bench/look/run.sh [rounds]    (QV_LAUNCHER_BIN names the program; QV_UI_INDEX the built index.html)
//
// The jar of the fixture holds the interface's index.html under a texture's name, so both schemes answer
// the same bytes. Requests are sequential (one in flight), with cache "no-store" so every one reaches the
// program. Within a round the two schemes alternate in blocks of 250 requests, so that a drift of the
// machine's speed during the round falls on both alike. Reports requests per second and the 99th percentile
// of the single request time for each, and the ratio of the rates [goal: >= 0.8, p99 < 5 ms].
import { execFileSync } from "node:child_process";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";

import { startLauncher } from "../../tests/e2e/harness.mjs";

const REQUESTS = 5000;
const ROUNDS = Number(process.argv[2] || 3);
const ENTRY = "assets/minecraft/textures/gui/bench/index.png";
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");

execFileSync(process.env.QV_PYTHON || "python3", [
  process.env.QV_LOOK_FIXTURE_SCRIPT, join(appData, "shared"), "--jar-entry", ENTRY, process.env.QV_UI_INDEX,
]);

const l = await startLauncher();
const BLOCK = 250;
// One round: REQUESTS of each scheme, in alternating blocks; each scheme's rate over its own requests only.
const measure = (first, second) =>
  l.asyncScript(
    `const [urls, n, block, done] = arguments;
     (async () => {
       const times = urls.map(() => []);
       const spent = urls.map(() => 0);
       let bytes = 0;
       for (let b = 0; b < n / block; b++) {
         for (let u = 0; u < urls.length; u++) {
           const start = performance.now();
           for (let i = 0; i < block; i++) {
             const t = performance.now();
             const res = await fetch(urls[u], { cache: "no-store" });
             if (res.status !== 200) throw new Error(urls[u] + " answered " + res.status);
             bytes = (await res.arrayBuffer()).byteLength;
             times[u].push(performance.now() - t);
           }
           spent[u] += performance.now() - start;
         }
       }
       done(urls.map((_, u) => {
         const ts = times[u].sort((x, y) => x - y);
         return { rate: ts.length / (spent[u] / 1000), p50: ts[Math.floor(ts.length * 0.5)], p99: ts[Math.floor(ts.length * 0.99)], bytes };
       }));
     })().catch((e) => done([{ failed: String(e) }, { failed: String(e) }]));`,
    [[first, second], REQUESTS, BLOCK],
  );

const asset = `quorvane-asset://localhost/jar/${ENTRY}`;
const reference = "quorvane-app://localhost/index.html";
try {
  await measure(asset, reference); // warms the byte cache and both code paths
  const results = { asset: [], reference: [] };
  for (let r = 0; r < ROUNDS; r++) {
    // Which scheme leads a round alternates too.
    const [x, y] = r % 2 === 0 ? await measure(asset, reference) : (await measure(reference, asset)).reverse();
    results.asset.push(x);
    results.reference.push(y);
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const summary = (rs) => {
    for (const r of rs) if (r.failed) throw new Error(r.failed);
    return { rate: median(rs.map((r) => r.rate)), p50: median(rs.map((r) => r.p50)), p99: median(rs.map((r) => r.p99)), bytes: rs[0].bytes };
  };
  const a = summary(results.asset);
  const ref = summary(results.reference);
  const fmt = (x) => `${Math.round(x.rate)} req/s, p50 ${x.p50.toFixed(2)} ms, p99 ${x.p99.toFixed(2)} ms, ${x.bytes} bytes`;
  console.log(`P6 quorvane-asset (cached jar entry): ${fmt(a)}`);
  console.log(`P6 reference (embedded-file scheme):  ${fmt(ref)}`);
  console.log(`P6 machine: ${cpus().length} cores, load average ${loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  console.log(`P6 rate ratio ${(a.rate / ref.rate).toFixed(2)} [goal >= 0.8], p99 ${a.p99.toFixed(2)} ms [goal < 5 ms]`);
} finally {
  await l.stop();
}
