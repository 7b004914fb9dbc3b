// Log flood on the real program: how many game log lines per second reach the page, and how quickly the
// page's own commands are answered meanwhile. The source is an adopted game (started through the keeper
// before the launcher, recorded in game-session.json) whose log file grows by RATE lines a second for
// SECONDS seconds; the launcher forwards each line as a launcher://log event. Reference, measured in the
// same run on the same page: the answer times of get_settings with no flood.
// Run: QV_LAUNCHER_BIN=... QV_KEEPER_BIN=... bench/launch/flood.sh [RATE] [SECONDS]
// Goals: RATE = 10,000 lines/s delivered; get_settings median under 50 ms during the flood.
import { spawn } from "node:child_process";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { startLauncher } from "../../tests/e2e/harness.mjs";

const rate = Number(process.argv[2] ?? 10000);
const seconds = Number(process.argv[3] ?? 5);
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const gameDir = join(appData, "instances", "main");
const logFile = join(gameDir, "logs", "latest.log");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

mkdirSync(join(gameDir, "logs"), { recursive: true });
writeFileSync(logFile, "");
// A stand-in game that lives until the end of the run.
const keeper = spawn(process.env.QV_KEEPER_BIN, [join(appData, "game-exit.json"), "", "/bin/sleep", "600"], {
  cwd: gameDir,
  stdio: ["ignore", "ignore", "ignore", "pipe"],
});
const report = await new Promise((resolve) => {
  let text = "";
  keeper.stdio[3].on("data", (d) => {
    text += d;
    if (text.includes("\n")) resolve(text.split("\n")[0]);
  });
});
const [, pid, created] = report.split(" ");
writeFileSync(
  join(appData, "game-session.json"),
  `{"pid":${pid},"created":${created},"profile":"main","gameDir":${JSON.stringify(gameDir)},"startedAtMs":1}`,
);

const l = await startLauncher();

// Counts log events and times get_settings answers for `ms` milliseconds.
const measure = (ms) =>
  l.asyncScript(
    `const [ms] = arguments;
     const done = arguments[arguments.length - 1];
     const b = window.__QUORVANE__;
     window.__flood = window.__flood || { count: 0, first: 0, last: 0 };
     if (!window.__floodListening) {
       window.__floodListening = true;
       b.listen("launcher://log", () => {
         const f = window.__flood;
         const now = performance.now();
         if (f.count === 0) f.first = now;
         f.count++;
         f.last = now;
       });
     }
     (async () => {
       const times = [];
       const end = performance.now() + ms;
       while (performance.now() < end) {
         const s = performance.now();
         await b.invoke("get_settings", {});
         times.push(performance.now() - s);
         await new Promise((r) => setTimeout(r, 20));
       }
       done({ times, flood: window.__flood });
     })().catch((e) => done({ error: String(e) }));`,
    [ms],
  );

const quiet = await measure(2000);

// The flood: every 10 ms the lines of that slice, appended in one write.
let written = 0;
const total = rate * seconds;
const started = Date.now();
const timer = setInterval(() => {
  const due = Math.min(total, Math.round(((Date.now() - started) / 1000) * rate));
  let chunk = "";
  for (; written < due; written++) chunk += `[12:00:00] [Render thread/INFO]: flood line ${written} 한글 텍스트\n`;
  if (chunk) appendFileSync(logFile, chunk);
  if (written >= total) clearInterval(timer);
}, 10);

const busy = await measure(seconds * 1000 + 1500);
let flood = busy.flood;
for (let i = 0; i < 100 && flood.count < total; i++) {
  await new Promise((r) => setTimeout(r, 100));
  flood = await l.script("return window.__flood");
}

const span = (flood.last - flood.first) / 1000;
console.log(`log flood: ${total} lines written at ${rate} lines/s over ${seconds} s`);
console.log(`  delivered to the page: ${flood.count} lines, ${(flood.count / Math.max(span, seconds)).toFixed(0)} lines/s`);
console.log(`  get_settings median: ${median(busy.times).toFixed(1)} ms during the flood (${busy.times.length} calls), ` +
            `${median(quiet.times).toFixed(1)} ms without (${quiet.times.length} calls); ` +
            `max during the flood ${Math.max(...busy.times).toFixed(1)} ms`);
await l.stop();
keeper.kill("SIGKILL");
