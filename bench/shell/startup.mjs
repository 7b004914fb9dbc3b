// Start-up and bridge timings of the real launcher under Xvfb.
//
//   bench/shell/run.sh [starts]          (builds nothing; QV_LAUNCHER_BIN names the program,
//                                         QV_REFERENCE_BIN the start-up reference, when there is one)
//
// Reports, with the goals in brackets:
//   - started directly as a user starts it (no WebDriver): time from spawning the process to the first
//     answered command (the page's own get_settings) [< 0.5 s], with the launcher's own milestones
//     (QV_STARTUP_TIMING=1 makes it print them once), and the resident memory of the launcher and its web
//     processes a second later [< 200 MB]; both against the reference program, a bare WebKitGTK window
//     that answers its page's first message, started the same way in turn with the launcher;
//   - through WebKitWebDriver (as the end-to-end tests start it; needs a build that takes --automation,
//     QV_SHELL_WEBDRIVER=0 leaves this and the two items below out): the same start-up time,
//     split into process start -> navigation start and navigation start -> answer;
//   - round trip of 1,000 sequential get_settings calls, median and 99th percentile [median < 1 ms],
//     against two references measured in the same page: a resolved Promise (page only) and the shell's
//     own trivial operation "shell:app_version" (bridge without the command table);
//   - resident memory (VmRSS) of the launcher and its web processes after start-up [< 200 MB].
import { spawn } from "node:child_process";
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

// Starts a program directly with QV_STARTUP_TIMING=1, waits for its "startup-timing" line, measures its
// memory a second later and ends it with SIGTERM. Times are in ms from the moment before the spawn.
async function directStart(bin) {
  const t0 = performance.timeOrigin + performance.now();
  const child = spawn(bin, [], { env: { ...process.env, QV_STARTUP_TIMING: "1" }, stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  const marks = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start-up timing from ${bin}:\n${err}`)), 30000);
    child.stderr.on("data", (d) => {
      err += d;
      const m = /startup-timing ([^\n]*)\n/.exec(err);
      if (!m) return;
      clearTimeout(timer);
      const out = {};
      for (const kv of m[1].trim().split(" ")) {
        const [k, v] = kv.split("=");
        out[k] = Number(v) - t0;
      }
      resolve(out);
    });
    child.on("exit", (code) => reject(new Error(`${bin} ended (${code}) before answering:\n${err}`)));
  });
  await new Promise((r) => setTimeout(r, 1000));
  const mem = [child.pid, ...descendants(child.pid)].map((p) => ({ pid: p, name: processName(p), ...memoryKiB(p) }));
  const exited = new Promise((r) => (child.exitCode !== null ? r() : child.on("exit", r)));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await exited;
  clearTimeout(timer);
  return { marks, mem };
}

const sum = (mem, key) => mem.reduce((a, p) => a + p[key], 0);
const mib = (k) => `${(k / 1024).toFixed(1)} MiB`;

const direct = { launcher: [], reference: [] };
const programs = [["launcher", process.env.QV_LAUNCHER_BIN]];
if (process.env.QV_REFERENCE_BIN) programs.push(["reference", process.env.QV_REFERENCE_BIN]);
for (let run = 0; run < starts; run++) {
  for (const [name, bin] of run % 2 ? [...programs].reverse() : programs) direct[name].push(await directStart(bin));
}
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
console.log(`direct start-up, no WebDriver (${starts} starts each, alternating; median, all; load average now ${load()}):`);
const firstOf = (name) => direct[name].map((r) => r.marks["first-answer"]);
const launcherFirst = firstOf("launcher");
console.log(`  launcher:  spawn -> first answered command ${ms(median(launcherFirst))}  [${launcherFirst.map((x) => x.toFixed(0)).join(", ")}]  goal < 500 ms`);
const milestones = (runs) => {
  const names = Object.keys(runs[0].marks);
  return names.map((k) => `${k} ${median(runs.map((r) => r.marks[k])).toFixed(0)}`).join(", ");
};
console.log(`    milestones (median ms after spawn): ${milestones(direct.launcher)}`);
const launcherRss = direct.launcher.map((r) => sum(r.mem, "rss"));
const launcherPss = direct.launcher.map((r) => sum(r.mem, "pss"));
console.log(`  launcher memory 1 s after the answer: RSS ${mib(median(launcherRss))} (PSS ${mib(median(launcherPss))})  goal: RSS < 200 MB`);
for (const p of direct.launcher[direct.launcher.length - 1].mem) {
  console.log(`    ${String(p.pid).padStart(7)} ${p.name.padEnd(16)} RSS ${mib(p.rss).padStart(10)}  PSS ${mib(p.pss).padStart(10)}`);
}
if (direct.reference.length) {
  const refFirst = firstOf("reference");
  const refRss = direct.reference.map((r) => sum(r.mem, "rss"));
  const refPss = direct.reference.map((r) => sum(r.mem, "pss"));
  console.log(`  reference: spawn -> first answered message ${ms(median(refFirst))}  [${refFirst.map((x) => x.toFixed(0)).join(", ")}]; RSS ${mib(median(refRss))} (PSS ${mib(median(refPss))})`);
  console.log(`    milestones (median ms after spawn): ${milestones(direct.reference)}`);
  // Each launcher start against the reference start next to it: on a shared machine whose load drifts, the
  // median of these pairs moves less than the ratio of the two medians.
  const paired = launcherFirst.map((x, i) => x / refFirst[i]);
  console.log(`  launcher / reference: start-up ${(median(launcherFirst) / median(refFirst)).toFixed(2)} (median of the pairs ${median(paired).toFixed(2)}), RSS ${(median(launcherRss) / median(refRss)).toFixed(2)}, PSS ${(median(launcherPss) / median(refPss)).toFixed(2)}`);
}

// The WebDriver part needs a build that takes --automation (a loopback build); QV_SHELL_WEBDRIVER=0 leaves it out.
if (process.env.QV_SHELL_WEBDRIVER === "0") process.exit(0);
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

console.log(`start-up through WebKitWebDriver (${starts} starts; median, all):`);
console.log(`  process start -> first answered command: ${ms(median(firstAnswers))}  [${firstAnswers.map((x) => x.toFixed(0)).join(", ")}]`);
console.log(`  of which process start -> page navigation start: ${ms(median(toNavigation))}`);
console.log(`round trips, ${CALLS} sequential calls each, per call (median / p99 over batches of ${BATCH} / mean):`);
for (const [kind, label] of [["promise", "resolved Promise (page only)"], ["shell", "shell:app_version"], ["command", "get_settings"]]) {
  const t = roundTrips[kind].times;
  console.log(`  ${label.padEnd(30)} ${ms(median(t))} / ${ms(quantile(t, 0.99))} / ${ms(roundTrips[kind].total / roundTrips[kind].calls)}`);
}
const cmd = median(roundTrips.command.times);
console.log(`  get_settings / shell:app_version median ratio: ${(cmd / median(roundTrips.shell.times)).toFixed(2)}  goal: get_settings median < 1 ms`);
console.log("resident memory after start-up and the round trips, through WebKitWebDriver:");
let rss = 0;
let pss = 0;
for (const p of memory) {
  rss += p.rss;
  pss += p.pss;
  console.log(`  ${String(p.pid).padStart(7)} ${p.name.padEnd(16)} RSS ${mib(p.rss).padStart(10)}  PSS ${mib(p.pss).padStart(10)}`);
}
console.log(`  total RSS ${mib(rss)} (PSS ${mib(pss)})`);
