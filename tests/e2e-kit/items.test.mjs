// Item icons and the 3-D character in the real engine, with the fixture game client installed: a table of
// icons against committed pictures, the model drawn with WebGL and read back from its canvas, and the flat
// view that a lost context leaves for good. One program start serves every step.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startLauncher, waitFor } from "../e2e/harness.mjs";
import { cropPixels, decodePng, encodePng } from "../ui/png.mjs";
import { matchesReference, settlesToReference } from "./shots.mjs";

const PAGE = "quorvane-app://localhost/mc-gallery.html";

let l;
before(async () => {
  execFileSync(process.env.QV_PYTHON, [process.env.QV_LOOK_FIXTURE_SCRIPT, join(process.env.XDG_DATA_HOME, "com.quorvane.launcher", "shared")]);
  l = await startLauncher();
  await l.command("POST", "/window/rect", { width: 800, height: 700 });
});
after(async () => {
  await l?.stop();
});

async function open(view, ready) {
  await l.navigate(`${PAGE}?view=${view}`);
  await waitFor(() => l.script("return document.querySelector('.mc-gui')?.dataset.mcMaterial === 'jar'"), 20000, "the game's look");
  await waitFor(() => l.script(ready), 20000, `the ${view} view`);
}

// The part of a page screenshot under an element (WebKit's own element screenshots come out blank).
async function elementShot(selector) {
  const r = await l.script(
    "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map((v) => v * devicePixelRatio)",
    [selector],
  );
  return encodePng(cropPixels(decodePng(await l.screenshot()), ...r));
}

// Pixels of an image source drawn on a 2-D canvas at its own size, as [r, g, b, a] rows.
const PIXELS = `
  const draw = (source, w, h) => {
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    const g = c.getContext("2d");
    g.imageSmoothingEnabled = false;
    g.drawImage(source, 0, 0, w, h);
    return g.getImageData(0, 0, w, h).data;
  };`;

test("item icons: a block in 3-D, a flat item as its texture, glint, durability bar and count", async () => {
  await open("icons", "return document.getElementById('kit-icons')?.dataset.settled === '1'");
  for (const name of ["block", "flat", "enchanted", "damaged", "stack"]) {
    matchesReference(await elementShot(`[data-icon="${name}"]`), `icon-${name}`, 0.02);
  }
  const facts = await l.asyncScript(
    `${PIXELS}
     const done = arguments[0];
     const img = (name) => document.querySelector('[data-icon="' + name + '"] .mc-item__icon');
     const texture = new Image();
     texture.crossOrigin = "anonymous";
     texture.onload = () => {
       const block = img("block"), flat = img("flat");
       const size = block.naturalWidth;
       const b = draw(block, size, size);
       const at = (x, y) => Array.from(b.slice((y * size + x) * 4, (y * size + x) * 4 + 4));
       const f = draw(flat, size, size), t = draw(texture, size, size);
       done({
         size,
         corner: at(0, 0)[3],
         centre: at(size / 2, size / 2)[3],
         top: at(size / 2, Math.round(size * 0.2)),
         left: at(Math.round(size * 0.25), Math.round(size * 0.6)),
         right: at(Math.round(size * 0.75), Math.round(size * 0.6)),
         flatDiffers: f.some((v, i) => v !== t[i]),
         glint: !!document.querySelector('[data-icon="enchanted"] .mc-item__glint'),
         bar: document.querySelector('[data-icon="damaged"] .mc-item__bar-fill')?.style.getPropertyValue("--mc-bar-width"),
         counts: [...document.querySelectorAll(".mc-item__count")].map((e) => e.textContent),
       });
     };
     texture.src = "quorvane-asset://localhost/jar/assets/minecraft/textures/item/diamond.png";`,
  );
  // The cube stands on a corner: transparent corners, an opaque centre, three faces in three shades with
  // the top lit most.
  assert.equal(facts.corner, 0);
  assert.equal(facts.centre, 255);
  const shade = (p) => p[0] + p[1] + p[2];
  assert.ok(shade(facts.top) > shade(facts.left) && shade(facts.top) > shade(facts.right), JSON.stringify(facts));
  assert.notEqual(shade(facts.left), shade(facts.right));
  assert.equal(facts.flatDiffers, false, "a generated item's icon is its texture, texel for texel");
  assert.deepEqual([facts.glint, facts.bar, facts.counts], [true, String(Math.round(13 - (180 * 13) / 250)), ["64"]]);
});

test("the character in 3-D: drawn with WebGL, then flat for good once its context is lost", async () => {
  await open("character", "return !!document.querySelector('.mc-skin-viewer[data-mode=\"3d\"] .mc-skin-viewer__canvas')");
  // Time for the skin, the armour and the held items to load and be drawn.
  await l.asyncScript("const done = arguments[0]; setTimeout(done, 1500)");
  const drawn = await l.asyncScript(
    `${PIXELS}
     const done = arguments[0];
     const canvas = document.querySelector(".mc-skin-viewer__canvas");
     requestAnimationFrame(() => {
       const px = draw(canvas, canvas.width, canvas.height);
       let opaque = 0;
       for (let i = 3; i < px.length; i += 4) if (px[i] > 0) opaque++;
       const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
       done({ share: opaque / (canvas.width * canvas.height), webgl: !!gl });
     });`,
  );
  assert.ok(drawn.webgl, "the viewer draws with WebGL");
  assert.ok(drawn.share > 0.05, `the model covers ${(drawn.share * 100).toFixed(1)} % of the canvas`);
  // The idle animation swings the arms and what they hold between two pictures (up to 5 % of this one);
  // the rest (skin, armour, trims, glints) must stay put.
  await settlesToReference(() => elementShot(".kit-character"), "character-3d", 0.08);

  await l.script(`const c = document.querySelector(".mc-skin-viewer__canvas");
    (c.getContext("webgl2") || c.getContext("webgl")).getExtension("WEBGL_lose_context").loseContext();`);
  await waitFor(() => l.script("return document.querySelector('.mc-skin-viewer').dataset.mode === 'flat'"), 5000, "the flat view");
  await l.asyncScript("const done = arguments[0]; setTimeout(done, 1500)");
  assert.deepEqual(
    await l.script("const v = document.querySelector('.mc-skin-viewer'); return [v.dataset.mode, v.dataset.fallbackReason, document.querySelectorAll('.mc-skin-viewer__canvas').length]"),
    ["flat", "context-lost", 0],
  );
  matchesReference(await elementShot(".kit-character"), "character-flat");
});

test("a full inventory grid in the game's look", async () => {
  await open("inventory", "return document.querySelectorAll('.mc-slot--jar').length === 41 && document.querySelectorAll('.mc-item__icon').length >= 4");
  await l.asyncScript("const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
  matchesReference(await elementShot(".kit-panel"), "inventory-jar");
});
