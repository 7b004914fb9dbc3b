// Comparing a screenshot with its committed reference in artefacts/: a missing reference is written (and
// the test fails, so that it is looked at and committed); QV_UPDATE_SCREENSHOTS=1 rewrites them all. A
// mismatch leaves the actual picture and a difference picture beside the test's work folder.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { decodePng, differencePng, pixelDifference } from "../ui/png.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));

/** Fails when more than `share` of the pixels of `png` differ from artefacts/`name`.png. */
export function matchesReference(png, name, share = 0.005) {
  const artefact = join(here, "artefacts", `${name}.png`);
  if (process.env.QV_UPDATE_SCREENSHOTS === "1" || !existsSync(artefact)) {
    mkdirSync(join(here, "artefacts"), { recursive: true });
    writeFileSync(artefact, png);
    if (process.env.QV_UPDATE_SCREENSHOTS !== "1") assert.fail(`no committed screenshot: wrote ${artefact}`);
    return;
  }
  const shot = decodePng(png);
  const want = decodePng(readFileSync(artefact));
  const differs = pixelDifference(shot, want);
  if (differs > share) {
    const out = join(process.env.QV_E2E_WORK ?? here, "..", `${name}-actual-${process.pid}.png`);
    writeFileSync(out, png);
    writeFileSync(out.replace(".png", "-diff.png"), differencePng(shot, want));
    assert.fail(`${(differs * 100).toFixed(2)} % of the pixels differ from ${artefact} (see ${out})`);
  }
}

/**
 * Takes pictures with `shoot` until one matches artefacts/`name`.png within `share` or `ms` have passed, then
 * checks the last one as matchesReference does: for a view whose parts load one after the other (a model's
 * skin, armour and held items), as slowly as the machine happens to be.
 */
export async function settlesToReference(shoot, name, share = 0.005, ms = 10000) {
  const artefact = join(here, "artefacts", `${name}.png`);
  const deadline = Date.now() + ms;
  let png = await shoot();
  if (process.env.QV_UPDATE_SCREENSHOTS !== "1" && existsSync(artefact)) {
    const want = decodePng(readFileSync(artefact));
    while (pixelDifference(decodePng(png), want) > share && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      png = await shoot();
    }
  }
  matchesReference(png, name, share);
}
