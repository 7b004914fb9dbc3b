// Compares a screenshot of the page with its committed reference in a folder of artefacts, within a small
// share of differing pixels, once the page's small labels (lineBreaks.mjs) are each on one line.
// QV_UPDATE_SCREENSHOTS=1 writes the references instead (refreshed on purpose); a missing reference is
// written and fails the test. On a mismatch the actual picture and a picture of the differences are written
// beside the test's work folder. Elements that differ from run to run by design (a picture drawn at random)
// can be masked: their boxes count as equal.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { labelsOnManyLines } from "./lineBreaks.mjs";
import { decodePng, differencePng, pixelDifference } from "./png.mjs";

export const SCREENSHOT_TOLERANCE = 0.005;

/**
 * Waits until the page's fonts are loaded, every picture in the document has loaded and been decoded (a
 * mascot or a thumbnail that is still coming would be photographed blank), every animation with an end (a
 * dialog popping in, a fade) has ended, and two frames have been drawn. Endless animations (spinners) are
 * not waited for; a stuck animation or picture is given up on after two seconds.
 */
export function settlePage(l) {
  return l.asyncScript(
    `const done = arguments[0];
     const pictures = () => Promise.race([
       Promise.all([...document.images].map((img) =>
         (img.complete ? Promise.resolve() : new Promise((resolve) => {
           img.addEventListener("load", resolve, { once: true });
           img.addEventListener("error", resolve, { once: true });
         })).then(() => (img.naturalWidth ? img.decode() : null)).catch(() => null))),
       new Promise((resolve) => setTimeout(resolve, 2000))]);
     const ended = () => {
       const running = (document.getAnimations ? document.getAnimations() : []).filter((a) => {
         const end = a.effect ? a.effect.getComputedTiming().endTime : Infinity;
         return a.playState === "running" && Number.isFinite(end);
       });
       return Promise.race([Promise.all(running.map((a) => a.finished.catch(() => null))),
                            new Promise((resolve) => setTimeout(resolve, 2000))]);
     };
     Promise.all([document.fonts.load("400 16px Mona", "한"), document.fonts.load("700 16px Mona", "한"),
                  document.fonts.load("16px 'Mulmaru Mono'", "한")])
       .then(() => document.fonts.ready).then(pictures).then(ended)
       .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
  );
}

// Paints the boxes black (in CSS pixels, as the screenshot is taken at a device pixel ratio of 1).
function blank(image, boxes) {
  for (const b of boxes) {
    const x0 = Math.max(0, Math.floor(b.x));
    const y0 = Math.max(0, Math.floor(b.y));
    const x1 = Math.min(image.width, Math.ceil(b.x + b.width));
    const y1 = Math.min(image.height, Math.ceil(b.y + b.height));
    for (let y = y0; y < y1; y++) image.rgba.fill(0, (y * image.width + x0) * 4, (y * image.width + x1) * 4);
  }
}

export async function matchScreenshot(l, folder, name, { mask = [] } = {}) {
  assert.deepEqual(await labelsOnManyLines(l), [], `labels of ${name} on more than one line`);
  const artefact = join(folder, `${name}.png`);
  const boxes = await l.script(
    `return arguments[0].flatMap((s) => [...document.querySelectorAll(s)].map((e) => {
       const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };
     }));`,
    [mask],
  );
  const png = await l.screenshot();
  if (process.env.QV_UPDATE_SCREENSHOTS === "1" || !existsSync(artefact)) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(artefact, png);
    if (process.env.QV_UPDATE_SCREENSHOTS !== "1") assert.fail(`no committed screenshot: wrote ${artefact}`);
    return;
  }
  const shot = decodePng(png);
  const want = decodePng(readFileSync(artefact));
  blank(shot, boxes);
  blank(want, boxes);
  const share = pixelDifference(shot, want);
  if (share > SCREENSHOT_TOLERANCE) {
    const out = join(process.env.QV_E2E_WORK ?? folder, "..", `${name}-actual-${process.pid}.png`);
    writeFileSync(out, png);
    writeFileSync(out.replace(".png", "-diff.png"), differencePng(shot, want));
    assert.fail(`${(share * 100).toFixed(2)} % of the pixels of ${name} differ from the committed screenshot (see ${out})`);
  }
}
