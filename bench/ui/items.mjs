// Item icons and the 3-D character in the real engine, with the fixture game client installed:
// - the first draw of a full inventory grid (41 slots) to its last icon, with a cold icon cache (a fresh
//   page) and a warm one (drawn again), against the same grid with empty slots (reference), and the
//   longest gap between frames while the cold grid draws (the page must not stall longer than a frame);
// - frames per second of the idling 3-D model, against the same page without it (reference);
// - after 100 mounts and unmounts of the character view against after the first: the WebGL contexts not
//   released and the objects they hold (textures, buffers, framebuffers, renderbuffers, shaders and
//   programs made and not deleted), and the resident memory of the launcher's processes.
// Measured on the shared 8-core test machine under a load of about 70 (2026-12-15), fixture client, two
// runs: grid cold 817 and 1220 ms (2.0x and 3.4x the empty grid's 404 and 355 ms), warm 323 and 175 ms
// (0.8x and 0.5x); longest gap between frames while the cold grid drew 540 and 710 ms (the model library's
// chunk and the first WebGL context are made then: the one-frame goal is missed on the first draw of a
// page). With icons drawn by the per-frame queue (same machine and load, three runs): longest gap 434, 434
// and 455 ms, all of it the first task, where the grid mounts (the empty grid alone blocks 130 ms there; a
// WebGL context and a shader take 37 ms), later gaps 43 to 175 ms; cold 1107, 671 and 793 ms, warm 386,
// 165 and 203 ms; idling model 44 and 30 frames per second (0.8x and 0.5x the page without it); after 100 mounts,
// 1 context with 206 objects alive as after the first, resident memory 724 MiB against 644 MiB (1.1x).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { childPids, startLauncher, waitFor } from "../../tests/e2e/harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const PAGE = "quorvane-app://localhost/mc-gallery.html";
const CYCLES = Number(process.argv[2] ?? 100);
execFileSync(process.env.QV_PYTHON ?? "python3", [
  join(here, "../../tests/look/make_game_fixture.py"),
  join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "shared"),
]);

// Counts, per WebGL context, the objects the page makes and has not deleted; a lost context holds none.
const COUNT_GL = `
  const live = new Map();
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    for (const kind of ["Texture", "Buffer", "Framebuffer", "Renderbuffer", "Shader", "Program", "VertexArray"]) {
      const make = proto["create" + kind], drop = proto["delete" + kind];
      if (!make || !drop) continue;
      proto["create" + kind] = function (...a) { const o = make.apply(this, a); if (o) live.set(this, (live.get(this) ?? 0) + 1); return o; };
      proto["delete" + kind] = function (o) { if (o) live.set(this, (live.get(this) ?? 0) - 1); return drop.call(this, o); };
    }
  }
  window.kitGlLive = () => {
    const alive = [...live].filter(([gl]) => !gl.isContextLost());
    return { contexts: alive.length, objects: alive.reduce((n, [, k]) => n + Math.max(0, k), 0) };
  };`;

const FPS = `
  const [ms, done] = arguments;
  let frames = 0;
  const start = performance.now();
  const tick = () => { frames++; if (performance.now() - start < ms) requestAnimationFrame(tick); else done(frames * 1000 / (performance.now() - start)); };
  requestAnimationFrame(tick);`;

// Resident memory of the launcher and every process below it (the web process holds the page), in MiB.
function rssMiB(root) {
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...childPids(all[i]));
  let kb = 0;
  for (const pid of all) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

const f = (n) => n.toFixed(1);
const l = await startLauncher();
try {
  await l.command("POST", "/window/rect", { width: 800, height: 700 });
  const jar = () => waitFor(() => l.script("return document.querySelector('.mc-gui')?.dataset.mcMaterial === 'jar'"), 20000, "the game's look");
  const draw = (empty) => l.asyncScript("const [empty, done] = arguments; window.kitDrawInventory(empty).then(done)", [empty]);
  const longestGap = `
    window.kitGap = 0; let last = performance.now();
    const tick = () => { const now = performance.now(); window.kitGap = Math.max(window.kitGap, now - last); last = now; if (!window.kitGapStop) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);`;

  await l.navigate(`${PAGE}?view=inventory-timed`);
  await jar();
  await draw(true); // the slot sprites and the font, so that the reference times the grid alone
  const empty = await draw(true);
  await l.script(longestGap);
  const cold = await draw(false);
  const gap = await l.script("window.kitGapStop = true; return window.kitGap");
  const warm = await draw(false);
  console.log(`full inventory grid (41 slots, 36 items) drawn to its last icon: cold icon cache ${f(cold)} ms`
    + ` (${f(cold / empty)}x the empty grid's ${f(empty)} ms), warm ${f(warm)} ms (${f(warm / empty)}x);`
    + ` longest gap between frames while the cold grid drew: ${f(gap)} ms`);

  await l.navigate(`${PAGE}?view=inventory-timed`);
  await jar();
  const still = await l.asyncScript(FPS, [3000]);
  await l.navigate(`${PAGE}?view=character`);
  await l.script(COUNT_GL);
  await jar();
  await waitFor(() => l.script("return !!document.querySelector('.mc-skin-viewer__canvas')"), 20000, "the 3-D view");
  await l.asyncScript("const done = arguments[0]; setTimeout(done, 1500)");
  const idle = await l.asyncScript(FPS, [3000]);
  console.log(`idling 3-D model: ${f(idle)} frames per second (the page without it: ${f(still)}, ${f(idle / still)}x)`);

  const cycles = (n) => l.asyncScript("const [n, done] = arguments; window.kitViewerCycles(n).then(() => setTimeout(done, 500))", [n]);
  await cycles(1).catch(async (e) => {
    console.log(await l.script("const v = document.querySelector('.mc-skin-viewer'); return [v && v.dataset.mode, v && v.dataset.fallbackReason, document.querySelector('.kit-stage').innerHTML.slice(0, 200)]"));
    throw e;
  });
  const first = { gl: await l.script("return window.kitGlLive()"), rss: rssMiB(l.pid) };
  // In steps of ten, each within the driver's script time-out.
  for (let done = 1; done < CYCLES; done += 10) await cycles(Math.min(10, CYCLES - done));
  const last = { gl: await l.script("return window.kitGlLive()"), rss: rssMiB(l.pid) };
  const gl = (g) => `${g.contexts} WebGL contexts with ${g.objects} objects alive`;
  console.log(`character view mounted and unmounted: after 1 time ${gl(first.gl)}, ${f(first.rss)} MiB resident;`
    + ` after ${CYCLES} times ${gl(last.gl)}, ${f(last.rss)} MiB (${f(last.rss / first.rss)}x)`);
} finally {
  await l.stop();
}
