// The game-look kit in the real engine, on its gallery page: first without game files (every widget in
// its approximate look), then with the fixture game client installed (the game's art through the
// game-asset scheme and the font built from its bitmap font), each compared with a committed screenshot; the
// focus of slots and buttons in both looks, a hovered slot's highlight over its neighbours, and the licence
// of the Unifont subset.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, test } from "node:test";
import { startLauncher, waitFor } from "../e2e/harness.mjs";
import { cropPixels, decodePng, encodePng } from "../ui/png.mjs";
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
const KEY_TAB = "\uE004";
const KEY_SHIFT = "\uE008";
const element = async (selector) => Object.values(await l.command("POST", "/element", { using: "css selector", value: selector }))[0];
async function pointerTo(selector) {
  const origin = selector ? { "element-6066-11e4-a52e-4f735466cecf": await element(selector) } : "viewport";
  await l.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin, x: selector ? 0 : 2, y: selector ? 0 : 2 }] }],
  });
}
const frames = () => l.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");

// Gives the element the focus from the keyboard (Tab away and back), so that it matches :focus-visible,
// and reads how the focus shows: its outline, its box shadow, the GUI pixel and the design's ring colour.
async function keyboardFocus(selector) {
  await l.script("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' }); document.querySelector(arguments[0]).focus()", [selector]);
  await l.command("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: KEY_TAB }, { type: "keyUp", value: KEY_TAB },
      { type: "keyDown", value: KEY_SHIFT }, { type: "keyDown", value: KEY_TAB }, { type: "keyUp", value: KEY_TAB }, { type: "keyUp", value: KEY_SHIFT },
    ] }],
  });
  await l.command("DELETE", "/actions");
  return l.script(
    `const el = document.activeElement;
     if (el !== document.querySelector(arguments[0])) return null;
     const s = getComputedStyle(el);
     const probe = document.createElement("span");
     probe.style.color = "oklch(var(--ring))";
     el.parentElement.append(probe);
     const ring = getComputedStyle(probe).color;
     probe.remove();
     return { visible: el.matches(":focus-visible"), outline: [s.outlineStyle, s.outlineWidth, s.outlineOffset, s.outlineColor],
              shadow: s.boxShadow, gui: s.getPropertyValue("--gui").trim(), ring };`,
    [selector],
  );
}

// A slot's focus: its own ring, one GUI pixel wide and one GUI pixel out in the ring colour, and no button
// ring of the interface over its edges.
async function assertSlotFocus(look, slot, edges) {
  const focus = await keyboardFocus(`${look} ${slot}`);
  assert.ok(focus?.visible, `${look}: the slot has the keyboard focus`);
  assert.match(focus.gui, /^[1-9]\d*px$/);
  assert.deepEqual(focus.outline, ["solid", focus.gui, focus.gui, focus.ring], `${look}: the slot's focus ring`);
  assert.equal(focus.shadow, edges, `${look}: the slot's own edges under the focus`);
}

// A game button's focus shows as its highlighted frame only: no outline, no ring.
async function assertButtonFocus(look) {
  const focus = await keyboardFocus(`${look} .kit-buttons .mc-button:not(:disabled):not(.kit-force-highlight)`);
  assert.ok(focus?.visible, `${look}: the button has the keyboard focus`);
  assert.equal(focus.outline[0], "none", `${look}: no outline on the button`);
  assert.equal(focus.shadow, "none", `${look}: no ring on the button`);
}

const BAG_SLOT = ".kit-inventory__grid:not(.kit-inventory__hotbar) > .mc-slot";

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

  // The stack count keeps the kit text's white space.
  assert.equal(await l.script("return getComputedStyle(document.querySelector('#kit-approx .mc-item__count')).whiteSpace"), "pre");
  // Focus: the approximate slot keeps its inner edges (those of a slot without the focus) under its ring.
  const edges = await l.script("return getComputedStyle(document.querySelector(arguments[0])).boxShadow", [`#kit-approx ${BAG_SLOT}:nth-child(2)`]);
  assert.match(edges, /inset.*inset/);
  await assertSlotFocus("#kit-approx", `${BAG_SLOT}:nth-child(1)`, edges);
  await assertButtonFocus("#kit-approx");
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

  // Focus in the game's look: the slot's ring over the slot sprite, and the button's highlighted frame only.
  await assertSlotFocus("#kit-game", `${BAG_SLOT}:nth-child(1)`, "none");
  await assertButtonFocus("#kit-game");
  await l.script("document.activeElement.blur()");
});

test("a hovered slot's highlight shows on all four sides, over the slots after it", async () => {
  // A slot inside the bag (second row, fifth column), with neighbours on every side.
  const slot = `#kit-game ${BAG_SLOT}:nth-child(14)`;
  assert.match(await l.script("return document.querySelector(arguments[0]).className", [slot]), /mc-slot--hl-jar/);
  await l.script("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })", [slot]);
  await pointerTo(null);
  await frames();
  const still = decodePng(await l.screenshot());
  await pointerTo(slot);
  await waitFor(() => l.script("return document.querySelector(arguments[0]).matches(':hover')", [slot]), 3000, "the pointer over the slot");
  await frames();
  const hovered = decodePng(await l.screenshot());
  const box = await l.script(
    `const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, gui: parseFloat(getComputedStyle(e).getPropertyValue("--gui")) };`,
    [slot],
  );
  // The band from one to three GUI pixels outside each side, where the highlight reaches past the slot.
  const { left, top, right, bottom, gui } = box;
  const bands = {
    left: [left - 3 * gui, top + gui, left - gui, bottom - gui],
    right: [right + gui, top + gui, right + 3 * gui, bottom - gui],
    top: [left + gui, top - 3 * gui, right - gui, top - gui],
    bottom: [left + gui, bottom + gui, right - gui, bottom + 3 * gui],
  };
  const changed = Object.fromEntries(
    Object.entries(bands).map(([side, [x0, y0, x1, y1]]) => {
      let all = 0;
      let differ = 0;
      for (let y = Math.round(y0); y < Math.round(y1); y++) {
        for (let x = Math.round(x0); x < Math.round(x1); x++) {
          const i = (y * still.width + x) * 4;
          all++;
          if ([0, 1, 2].some((k) => Math.abs(still.rgba[i + k] - hovered.rgba[i + k]) > 24)) differ++;
        }
      }
      return [side, differ / all > 0.9];
    }),
  );
  assert.deepEqual(changed, { left: true, right: true, top: true, bottom: true });
  await pointerTo(null);
});

test("a focused and a hovered slot in both looks look as their committed pictures", async () => {
  for (const [look, name] of [["#kit-game", "slots-jar"], ["#kit-approx", "slots-approx"]]) {
    await keyboardFocus(`${look} ${BAG_SLOT}:nth-child(1)`);
    await pointerTo(`${look} ${BAG_SLOT}:nth-child(14)`);
    await waitFor(() => l.script("return document.querySelector(arguments[0]).matches(':hover')", [`${look} ${BAG_SLOT}:nth-child(14)`]), 3000, "the pointer over the slot");
    await frames();
    // the bag, with room for the focus ring and the highlight around its edge slots
    const r = await l.script(
      `const g = document.querySelector(arguments[0]).parentElement; const r = g.getBoundingClientRect();
       const gui = parseFloat(getComputedStyle(g).getPropertyValue("--gui"));
       return [r.left - 4 * gui, r.top - 4 * gui, r.width + 8 * gui, r.height + 8 * gui];`,
      [`${look} ${BAG_SLOT}`],
    );
    matchesReference(encodePng(cropPixels(decodePng(await l.screenshot()), ...r)), name);
  }
  await pointerTo(null);
  await l.script("document.activeElement.blur()");
});

test("the Unifont subset's licence is served under both of its names", async () => {
  const texts = await l.asyncScript(
    `const done = arguments[0];
     Promise.all(["fonts/OFL-Unifont.txt", "fonts/LICENSE-Unifont.txt"].map((f) => fetch(f).then((r) => (r.ok ? r.text() : "HTTP " + r.status))))
       .then(done, (e) => done([String(e)]));`,
  );
  assert.match(texts[0], /SIL OPEN FONT LICENSE Version 1\.1/);
  assert.match(texts[0], /Dual license: SIL Open Font License version 1\.1, and GNU GPL version 2 or later/);
  assert.equal(texts[1], texts[0]);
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
