// The game-asset scheme from the page inside the real web view: 5,000 requests for a cached jar entry
// against the same bytes from the app's own embedded-file scheme, in one run.
//
//   bench/look/run.sh            (QV_LAUNCHER_BIN names the program; QV_UI_INDEX the built index.html)
//
// The jar of the fixture holds the interface's index.html under a texture's name, so both schemes answer
// the same bytes. Requests are sequential (one in flight), with cache "no-store" so every one reaches the
// program; rounds alternate between the two schemes. Reports requests per second and the 99th percentile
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
const measure = (url) =>
  l.asyncScript(
    `const [url, n, done] = arguments;
     (async () => {
       const times = new Float64Array(n);
       let bytes = 0;
       const start = performance.now();
       for (let i = 0; i < n; i++) {
         const t = performance.now();
         const res = await fetch(url, { cache: "no-store" });
         if (res.status !== 200) throw new Error(url + " answered " + res.status);
         bytes = (await res.arrayBuffer()).byteLength;
         times[i] = performance.now() - t;
       }
       const total = performance.now() - start;
       times.sort();
       done({ rate: n / (total / 1000), p50: times[Math.floor(n * 0.5)], p99: times[Math.floor(n * 0.99)], bytes });
     })().catch((e) => done({ failed: String(e) }));`,
    [url, REQUESTS],
  );

const asset = `quorvane-asset://localhost/jar/${ENTRY}`;
const reference = "quorvane-app://localhost/index.html";
try {
  await measure(asset);  // warms the byte cache and both code paths
  await measure(reference);
  const results = { asset: [], reference: [] };
  for (let r = 0; r < ROUNDS; r++) {
    results.asset.push(await measure(asset));
    results.reference.push(await measure(reference));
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
