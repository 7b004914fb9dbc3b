// Start-up and bridge timings of the real launcher under Xvfb, driven through WebKitWebDriver.
//
//   bench/shell/run.sh [starts]          (builds nothing; QV_LAUNCHER_BIN names the program)
//
// Reports, with the goals in brackets:
//   - time from process start to the first answered command (the page's own get_settings) [< 0.5 s],
//     split into process start -> navigation start and navigation start -> answer;
//   - round trip of 1,000 sequential get_settings calls, median and 99th percentile [median < 1 ms],
//     against two references measured in the same page: a resolved Promise (page only) and the shell's
//     own trivial operation "shell:app_version" (bridge without the command table);
//   - resident memory (VmRSS) of the launcher and its web processes after start-up [< 200 MB].
import { readFileSync } from "node:fs";

import { childPids, processName, startLauncher } from "../../tests/e2e/harness.mjs";

const starts = Number(process.argv[2] || 3);
const CALLS = 1000;

const clockTicksPerSecond = () => 100;  // USER_HZ on Linux

// The process's start as a wall-clock time in ms, from /proc (start ticks since boot against the uptime).
function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - startTicks / clockTicksPerSecond()) * 1000;
}

// VmRSS and, for context, the proportional set size (shared library pages split between processes).
function memoryKiB(pid) {
  try {
    const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    const pss = /Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return { rss: rss ? Number(rss[1]) : 0, pss: pss ? Number(pss[1]) : 0 };
  } catch {
    return { rss: 0, pss: 0 };
  }
}

function descendants(pid) {
  const out = [];
  const queue = [pid];
  while (queue.length) {
    const p = queue.shift();
    for (const c of childPids(p)) {
      out.push(c);
      queue.push(c);
    }
  }
  return out;
}

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  const i = Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1));
  return s[i];
}
const ms = (x) => `${x.toFixed(3)} ms`;

const BATCH = 10;
const loopScript = `
  const [kind, count] = arguments;
  const BATCH = ${BATCH};
  const done = arguments[arguments.length - 1];
  const b = window.__QUORVANE__;
  const call = kind === "promise" ? () => Promise.resolve(1)
             : kind === "shell" ? () => b.invoke("shell:app_version")
             : () => b.invoke("get_settings", {});
  (async () => {
    for (let i = 0; i < 50; i++) await call();   // warm-up
    // performance.now() is coarsened to whole milliseconds here, so each sample is the mean of a batch.
    const times = [];
    const t0 = performance.now();
    for (let i = 0; i < count; i += BATCH) {
      const s = performance.now();
      for (let j = 0; j < BATCH; j++) await call();
      times.push((performance.now() - s) / BATCH);
    }
    done({ times, total: performance.now() - t0, calls: count });
  })().catch((e) => done({ error: String(e) }));`;

const firstAnswers = [];
const toNavigation = [];
let roundTrips;
let memory;
for (let run = 0; run < starts; run++) {
  const l = await startLauncher();
  try {
    const answeredAt = Number(
      await l.asyncScript(
        `const done = arguments[0];
         const poll = () => { const v = document.documentElement.dataset.firstAnswerAt; v ? done(v) : setTimeout(poll, 10); };
         poll();`,
      ),
    );
    const navigationStart = await l.script("return performance.timeOrigin");
    const started = processStartEpochMs(l.pid);
    firstAnswers.push(answeredAt - started);
    toNavigation.push(navigationStart - started);
    if (run === starts - 1) {
      roundTrips = {};
      for (const kind of ["promise", "shell", "command"]) {
        roundTrips[kind] = await l.asyncScript(loopScript, [kind, CALLS]);
        if (roundTrips[kind].error) throw new Error(roundTrips[kind].error);
      }
      await new Promise((r) => setTimeout(r, 500));
      memory = [l.pid, ...descendants(l.pid)].map((p) => ({ pid: p, name: processName(p), ...memoryKiB(p) }));
    }
  } finally {
    await l.stop();
  }
}

console.log(`start-up (${starts} starts; median, all):`);
console.log(`  process start -> first answered command: ${ms(median(firstAnswers))}  [${firstAnswers.map((x) => x.toFixed(0)).join(", ")}]  goal < 500 ms`);
console.log(`  of which process start -> page navigation start: ${ms(median(toNavigation))}`);
console.log(`round trips, ${CALLS} sequential calls each, per call (median / p99 over batches of ${BATCH} / mean):`);
for (const [kind, label] of [["promise", "resolved Promise (page only)"], ["shell", "shell:app_version"], ["command", "get_settings"]]) {
  const t = roundTrips[kind].times;
  console.log(`  ${label.padEnd(30)} ${ms(median(t))} / ${ms(quantile(t, 0.99))} / ${ms(roundTrips[kind].total / roundTrips[kind].calls)}`);
}
const cmd = median(roundTrips.command.times);
console.log(`  get_settings / shell:app_version median ratio: ${(cmd / median(roundTrips.shell.times)).toFixed(2)}  goal: get_settings median < 1 ms`);
console.log("resident memory after start-up:");
const mib = (k) => `${(k / 1024).toFixed(1)} MiB`;
let rss = 0;
let pss = 0;
for (const p of memory) {
  rss += p.rss;
  pss += p.pss;
  console.log(`  ${String(p.pid).padStart(7)} ${p.name.padEnd(16)} RSS ${mib(p.rss).padStart(10)}  PSS ${mib(p.pss).padStart(10)}`);
}
console.log(`  total RSS ${mib(rss)} (PSS ${mib(pss)})  goal: RSS < 200 MB`);
