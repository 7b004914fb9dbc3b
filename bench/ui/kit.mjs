// The game-look kit's figures in the real engine, with the fixture game client installed:
// - cold start: the time to build the game's font from the client's bitmap font (Mojangles) and the moment
//   the first kit text is drawn with it, against the first frame of the same page drawing kit text without
//   a provider (no game font) in the same run (reference);
// - 500 formatted item names: the time to draw the list, and the main thread's time per frame while the
//   list scrolls by 40 px a frame (goal: under 16 ms on average), each against the same names as plain
//   text spans (reference) in the same run.
// Measured on the shared 8-core test machine under a load of about 25 (2026-12-14), two runs: font built
// in 1.1 and 1.3 s, first text in it 1.0 and 1.3 s after the reference's first frame; 500 names drawn in
// 2.2 and 1.0 s (4.3x and 1.7x the plain list); scrolling 3.6 and 5.9 ms a frame on average (0.5x the
// plain list both times), 95th percentile 25 and 24 ms (the plain list's: 26 and 45 ms).
// A frame's time runs from its animation-frame callback to a timer set there: style, layout and paint.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startLauncher, waitFor } from "../../tests/e2e/harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const PAGE = "quorvane-app://localhost/mc-gallery.html";
const FRAMES = Number(process.argv[2] ?? 120);
const python = process.env.QV_PYTHON ?? "python3";
execFileSync(python, [
  join(here, "../../tests/look/make_game_fixture.py"),
  join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "shared"),
]);

const scroll = `
  const [frames, done] = arguments;
  const list = document.getElementById("kit-list");
  const times = [];
  let n = 0;
  const frame = () => {
    const start = performance.now();
    list.scrollTop = (list.scrollTop + 40) % (list.scrollHeight - list.clientHeight);
    setTimeout(() => {
      times.push(performance.now() - start);
      if (++n < frames) requestAnimationFrame(frame);
      else {
        times.sort((a, b) => a - b);
        done({ mean: times.reduce((a, b) => a + b, 0) / times.length, p95: times[Math.floor(times.length * 0.95)] });
      }
    }, 0);
  };
  requestAnimationFrame(frame);`;

const l = await startLauncher();
try {
  await l.command("POST", "/window/rect", { width: 1300, height: 715 });
  await l.navigate(`${PAGE}?bare=1`);
  const bare = await waitFor(() => l.script("return +document.documentElement.dataset.firstFrameAt"), 20000, "the bare page");
  await l.navigate(`${PAGE}?list=0`);
  const cold = await waitFor(
    () =>
      l.script(`const d = document.documentElement.dataset;
        return d.mcTextDrawnAt && d.firstFrameAt ? { font: +d.mcFontMs, drawn: +d.mcTextDrawnAt, first: +d.firstFrameAt } : null`),
    30000,
    "the game font",
  );
  const lists = {};
  for (const [name, query] of [["formatted", "list=500"], ["plain", "list=500&plain=1"]]) {
    await l.navigate(`${PAGE}?${query}`);
    const drawn = await waitFor(() => l.script("return document.documentElement.dataset.listDrawnMs"), 20000, "the list");
    await l.asyncScript("const done = arguments[0]; document.fonts.ready.then(() => setTimeout(done, 300))");
    lists[name] = { drawn: Number(drawn), ...(await l.asyncScript(scroll, [FRAMES])) };
  }
  const f = (n) => n.toFixed(1);
  console.log(`cold start (fixture client): font built in ${f(cold.font)} ms; first kit text in the game's font drawn`
    + ` ${f(cold.drawn)} ms after the page started; the same page without the game's font draws its first frame at`
    + ` ${f(bare)} ms (${f(cold.drawn / bare)}x, ${f(cold.drawn - bare)} ms more)`);
  for (const [name, r] of Object.entries(lists)) {
    console.log(`500 ${name} names: drawn in ${f(r.drawn)} ms; scrolling ${f(r.mean)} ms per frame (95th percentile ${f(r.p95)} ms)`);
  }
  const { formatted: a, plain: b } = lists;
  console.log(`formatted against plain: draw ${f(a.drawn / b.drawn)}x, scroll frame ${f(a.mean / b.mean)}x;`
    + ` goal under 16 ms per scroll frame on average: ${a.mean < 16 ? "met" : "missed"}`);
} finally {
  await l.stop();
}
