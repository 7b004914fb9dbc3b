// The game-look kit in the real engine, on its gallery page: first without game files (every widget in
// its approximate look), then with the fixture game client installed (the game's art through the
// game-asset scheme and the font built from its bitmap font), each compared with a committed screenshot.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, test } from "node:test";
import { startLauncher, waitFor } from "../e2e/harness.mjs";
import { decodePng } from "../ui/png.mjs";
import { matchesReference } from "./shots.mjs";

const PAGE = "quorvane-app://localhost/mc-gallery.html";
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
// 715 CSS pixels high: GUI scale 2, so both looks fit side by side.
const WINDOW = { width: 1300, height: 715 };

let l;
after(async () => {
  await l?.stop();
});

async function openGallery() {
  l = await startLauncher();
  await l.command("POST", "/window/rect", WINDOW);
  await waitFor(async () => (await l.script("return innerWidth")) === WINDOW.width, 5000, "the window size");
  await l.navigate(PAGE);
}

async function settled(expectJar) {
  await waitFor(
    async () => {
      const state = await l.script("const o = document.getElementById('kit-font'); return o && o.dataset.state");
      return expectJar ? state === "ready" || state === "failed" : state === "approx";
    },
    20000,
    "the kit's look to settle",
  );
  if (expectJar) {
    await waitFor(
      () => l.script("return document.querySelectorAll('#kit-game .mc-button--jar, #kit-game .mc-tooltip--jar, #kit-game .mc-panel--jar, #kit-game .mc-hud__frame').length >= 9"),
      10000,
      "the game's art in every widget",
    );
  }
  await l.asyncScript(
    `const done = arguments[0];
     Promise.all([document.fonts.load("16px 'MC Unifont'", "한"), document.fonts.load("16px 'Mulmaru Mono'", "한")])
       .then(() => document.fonts.ready)
       .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
  );
}

async function matchesScreenshot(name) {
  matchesReference(await l.screenshot(), name);
}

const classesOf = (selector) =>
  l.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.className)", [selector]);
const beforeImage = (selector) =>
  l.script("return getComputedStyle(document.querySelector(arguments[0]), '::before').borderImageSource", [selector]);

test("without game files every widget takes its approximate look", async () => {
  await openGallery();
  await settled(false);
  assert.deepEqual(await l.script("return document.querySelector('.mc-gui').dataset.mcMaterial"), "approx");
  assert.deepEqual(await classesOf("#kit-game .mc-button"), [
    "mc-button mc-button--approx",
    "mc-button mc-button--approx kit-force-highlight",
    "mc-button mc-button--approx",
  ]);
  assert.deepEqual(await classesOf("#kit-game .mc-hud"), [
    "mc-hud mc-hud--approx kit-hud kit-hud--full",
    "mc-hud mc-hud--approx kit-hud kit-hud--hurt",
    "mc-hud mc-hud--approx kit-hud kit-hud--tough",
  ]);
  // Names without the language file: humanised ids and Roman levels.
  assert.match(await l.script("return document.getElementById('kit-game-tooltip').innerText"), /Sharpness V\nUnbreaking III\nMending\n내구도: 1249 \/ 1561/);
  await matchesScreenshot("kit-approx");
  await l.stop();
  l = null;
});

test("with the fixture client: the game's art through the scheme, its font and its Korean names", async () => {
  execFileSync(process.env.QV_PYTHON, [process.env.QV_LOOK_FIXTURE_SCRIPT, join(appData, "shared")]);
  await openGallery();
  await settled(true);
  assert.equal(await l.script("return document.getElementById('kit-font').dataset.state"), "ready");

  // The font: advances as the client's sheet defines them (the "uniform"-only provider is left out, the
  // space comes from the space provider), at 8 GUI pixels per em.
  const widths = await l.script(
    `const c = document.createElement("canvas").getContext("2d");
     c.font = "80px Mojangles";
     return ["A", "i", "!", "W", " ", "l"].map((ch) => c.measureText(ch).width / 10);`,
  );
  assert.deepEqual(widths, expectedAdvances(["A", "i", "!", "W", " ", "l"]));
  assert.deepEqual(
    await l.script("return [...document.fonts].filter((f) => f.family === 'Mojangles').map((f) => f.status)"),
    ["loaded"],
  );

  // Sprites through the scheme, the panel frame cut out of the inventory background.
  assert.match(await beforeImage("#kit-game-button"), /^url\("quorvane-asset:\/\/localhost\/jar\/assets\/minecraft\/textures\/gui\/sprites\/widget\/button\.png"\)$/);
  assert.match(await l.script("return document.querySelector('#kit-game .mc-panel').style.getPropertyValue('--mc-panel-image')"), /^url\("data:image\/png;base64,[^"]+"\) 3 \/ calc\(var\(--gui\) \* 3\) \/ 0 stretch$/);
  assert.equal(await l.script("return document.querySelector('#kit-game .mc-panel').style.getPropertyValue('--mc-panel-fill-jar')"), "#C6C6C6");
  // The approximate column keeps its look beside it.
  assert.deepEqual(await classesOf("#kit-approx .mc-tooltip"), ["mc-tooltip mc-tooltip--approx", "mc-tooltip mc-tooltip--approx"]);

  // Korean names from the language file.
  assert.equal(
    await l.script("return document.getElementById('kit-game-tooltip').innerText.trimEnd()"),
    "전설의 용살검\n날카로움 V\n내구성 III\n수선\n내구도: 1249 / 1561",
  );
  assert.match(await l.script("return document.querySelector('#kit-game .mc-tooltip:nth-child(2)').innerText"), /^네더라이트 흉갑\n보호 IV\n귀속 저주\n/);

  await matchesScreenshot("kit-jar");

  // Hovering a button draws its highlighted sprite; a disabled one keeps its own.
  await l.script("document.getElementById('kit-game-button').scrollIntoView({ block: 'center' })");
  const button = Object.values(await l.command("POST", "/element", { using: "css selector", value: "#kit-game-button" }))[0];
  await l.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": button }, x: 0, y: 0 }] }],
  });
  await waitFor(async () => (await beforeImage("#kit-game-button")).includes("button_highlighted.png"), 3000, "the highlighted sprite");
  assert.match(await beforeImage("#kit-game .mc-button:disabled"), /button_disabled\.png/);
});

// Advances of the fixture's ascii.png as its font definition gives them: the rightmost inked column of
// each 8 x 8 cell plus one, and 4 for the space.
function expectedAdvances(chars) {
  const jar = join(appData, "shared", "versions", "1.21.11", "1.21.11.jar");
  const read = "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))";
  const sheet = decodePng(execFileSync(process.env.QV_PYTHON, ["-c", read, jar, "assets/minecraft/textures/font/ascii.png"]));
  return chars.map((ch) => {
    if (ch === " ") return 4;
    const code = ch.codePointAt(0);
    const [cx, cy] = [(code % 16) * 8, Math.floor(code / 16) * 8];
    let ink = 0;
    for (let x = 0; x < 8; x++) {
      for (let y = 0; y < 8; y++) if (sheet.rgba[((cy + y) * sheet.width + cx + x) * 4 + 3] !== 0) ink = x + 1;
    }
    return ink + 1;
  });
}
