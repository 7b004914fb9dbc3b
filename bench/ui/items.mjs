// Item icons and the 3-D character in the real engine, with the fixture game client installed:
// - the first draw of a full inventory grid (41 slots) to its last icon, with a cold icon cache (a fresh
//   page) and a warm one (drawn again), against the same grid with empty slots (reference); while the cold
//   and the empty grid draw, the page's longest task and the longest gap between frames; on the first start
//   of the program on the machine and on a later one;
// - frames per second of the idling 3-D model, against the same page without it (reference);
// - over 200 mounts and unmounts of the character view, against after the first: the WebGL contexts not
//   released and the objects they hold (textures, buffers, framebuffers, renderbuffers, shaders and
//   programs made and not deleted), the resident memory of the launcher's processes (also after ten idle
//   seconds), and how many of the views' canvases the collector has taken (a view kept alive by some
//   closure, listener or cache never is).
// The figures and what they show: items.results.md.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { childPids, startLauncher, waitFor } from "../../tests/e2e/harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const PAGE = "quorvane-app://localhost/mc-gallery.html";
const CYCLES = Number(process.argv[2] ?? 201);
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
const jarLook = (l) => waitFor(() => l.script("return document.querySelector('.mc-gui')?.dataset.mcMaterial === 'jar'"), 20000, "the game's look");

// While a grid draws: the longest gap between frames, and the longest task of the page (a message posted
// to itself at each turn waits that long).
const WATCH = `
  const w = window.kitWatch = { frame: 0, task: 0, stop: false };
  let lastFrame = performance.now(), lastTask = lastFrame;
  const tick = () => { const now = performance.now(); w.frame = Math.max(w.frame, now - lastFrame); lastFrame = now; if (!w.stop) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const ch = new MessageChannel();
  ch.port1.onmessage = () => { const now = performance.now(); w.task = Math.max(w.task, now - lastTask); lastTask = now; if (!w.stop) ch.port2.postMessage(0); };
  ch.port2.postMessage(0);`;

/** The grid's first draw on a fresh page of launcher `l`: empty (reference), cold icon cache, warm. */
async function gridFigures(l, when) {
  const draw = (empty) => l.asyncScript("const [empty, done] = arguments; window.kitDrawInventory(empty).then(done)", [empty]);
  const watched = async (empty) => {
    await l.script(WATCH);
    const ms = await draw(empty);
    const w = await l.script("window.kitWatch.stop = true; return window.kitWatch");
    return { ms, frame: w.frame, task: w.task };
  };
  await l.navigate(`${PAGE}?view=inventory-timed`);
  await jarLook(l);
  await draw(true); // the slot sprites and the font, so that the reference times the grid alone
  const empty = await watched(true);
  const cold = await watched(false);
  const warm = await draw(false);
  console.log(`${when}: full inventory grid (41 slots, 36 items) drawn to its last icon: cold icon cache ${f(cold.ms)} ms`
    + ` (${f(cold.ms / empty.ms)}x the empty grid's ${f(empty.ms)} ms), warm ${f(warm)} ms (${f(warm / empty.ms)}x);`
    + ` while it drew, longest task: cold ${f(cold.task)} ms (${f(cold.task / empty.task)}x the empty grid's`
    + ` ${f(empty.task)} ms), longest gap between frames: cold ${f(cold.frame)} ms (${f(cold.frame / empty.frame)}x the`
    + ` empty grid's ${f(empty.frame)} ms)`);
}

// The first start on a machine finds the graphics driver's shader cache (under XDG_CACHE_HOME) empty and
// builds the icon program's machine code; a later start of the program reads it from there.
const firstStart = await startLauncher();
try {
  await firstStart.command("POST", "/window/rect", { width: 800, height: 700 });
  await gridFigures(firstStart, "first start");
} finally {
  await firstStart.stop();
}

const l = await startLauncher();
try {
  await l.command("POST", "/window/rect", { width: 800, height: 700 });
  const jar = () => jarLook(l);
  await gridFigures(l, "a later start");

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
  // Each viewer's canvas is watched for the collector: a view that some closure, listener or cache keeps
  // after unmounting would never be collected.
  await l.script(`
    const w = window.kitViewers = { made: 0, collected: 0 };
    const gone = new FinalizationRegistry(() => w.collected++);
    new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)
      if (n.classList?.contains("mc-skin-viewer__canvas")) { w.made++; gone.register(n, 0); } })
      .observe(document.body, { childList: true, subtree: true });`);
  const sample = async (n) => ({ n, gl: await l.script("return window.kitGlLive()"), rss: rssMiB(l.pid), viewers: await l.script("return window.kitViewers") });
  const samples = [await sample(1)];
  // In steps of ten, each within the driver's script time-out; a sample every fifty.
  for (let done = 1; done < CYCLES; ) {
    const n = Math.min(10, CYCLES - done);
    await cycles(n);
    done += n;
    if (done % 50 === 1 || done === CYCLES) samples.push(await sample(done));
  }
  await l.asyncScript("setTimeout(arguments[0], 10000)");
  const idle10 = rssMiB(l.pid);
  const [first, last] = [samples[0], samples.at(-1)];
  const hundred = samples.find((s) => s.n === 101) ?? last;
  const gl = (g) => `${g.contexts} WebGL contexts with ${g.objects} objects alive`;
  console.log(`character view mounted and unmounted: after 1 time ${gl(first.gl)}, ${f(first.rss)} MiB resident;`
    + ` after ${hundred.n} times ${gl(hundred.gl)}, ${f(hundred.rss)} MiB (${f(hundred.rss / first.rss)}x)`);
  console.log(`resident memory over the cycles: ${samples.map((s) => `${s.n}: ${f(s.rss)} MiB (${f(s.rss / first.rss)}x)`).join(", ")},`
    + ` ten seconds idle later ${f(idle10)} MiB (${f(idle10 / first.rss)}x); viewers made ${last.viewers.made}, collected by then ${last.viewers.collected}`);
} finally {
  await l.stop();
}

// The reference for the memory figure: the same number of bare WebGL contexts (a canvas of the viewer's
// size, a program, a texture and a buffer, three frames drawn, everything deleted, the context lost and the
// canvas removed) in a fresh launcher, without the kit's code or the 3-D libraries.
const BARE = `
  const [n, done] = arguments;
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  (async () => {
    for (let i = 0; i < n; i++) {
      const c = document.createElement("canvas");
      c.width = 300;
      c.height = 400;
      document.body.appendChild(c);
      const gl = c.getContext("webgl", { antialias: true });
      const shader = (type, source) => { const s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; };
      const vs = shader(gl.VERTEX_SHADER, "attribute vec4 p; void main() { gl_Position = p; }");
      const fs = shader(gl.FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
      const p = gl.createProgram();
      gl.attachShader(p, vs);
      gl.attachShader(p, fs);
      gl.linkProgram(p);
      gl.useProgram(p);
      const t = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 256, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(256 * 256 * 4));
      const b = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, b);
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1]), gl.STATIC_DRAW);
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
      gl.enableVertexAttribArray(0);
      for (let k = 0; k < 3; k++) (gl.drawArrays(gl.TRIANGLES, 0, 3), await frame());
      for (const [drop, o] of [["deleteTexture", t], ["deleteBuffer", b], ["deleteProgram", p], ["deleteShader", vs], ["deleteShader", fs]]) gl[drop](o);
      gl.getExtension("WEBGL_lose_context")?.loseContext();
      c.remove();
      await frame();
    }
  })().then(() => setTimeout(done, 500));`;
const bare = await startLauncher();
try {
  await bare.command("POST", "/window/rect", { width: 800, height: 700 });
  await bare.navigate(`${PAGE}?view=inventory-timed`);
  await waitFor(() => bare.script("return !!document.querySelector('.mc-gui')"), 20000, "the gallery page");
  await bare.asyncScript(BARE, [1]);
  const samples = [{ n: 1, rss: rssMiB(bare.pid) }];
  for (let done = 1; done < CYCLES; ) {
    const n = Math.min(10, CYCLES - done);
    await bare.asyncScript(BARE, [n]);
    done += n;
    if (done % 50 === 1 || done === CYCLES) samples.push({ n: done, rss: rssMiB(bare.pid) });
  }
  const first = samples[0].rss;
  console.log(`bare WebGL contexts (reference): ${samples.map((s) => `${s.n}: ${f(s.rss)} MiB (${f(s.rss / first)}x)`).join(", ")}`);
} finally {
  await bare.stop();
}
