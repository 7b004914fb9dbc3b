// The interface's style sheet, dialogs and clipboard in the real engine: the program under WebDriver,
// on the gallery page of its building blocks (present in test builds only).
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { KEY, pressKeys, startLauncher, waitFor as poll } from "../e2e/harness.mjs";
import { LABELS, TEXT_BLOCKS, labelsOnManyLines, lineBreaks, overflowingBoxes } from "./lineBreaks.mjs";
import { matchScreenshot, settlePage } from "./screenshots.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const GALLERY = "quorvane-app://localhost/gallery.html";

let l;
before(async () => {
  l = await startLauncher();
  await l.navigate(GALLERY);
});
after(async () => {
  await l?.stop();
});

const css = (selector, property) =>
  l.script("return getComputedStyle(document.querySelector(arguments[0])).getPropertyValue(arguments[1]).trim()", [
    selector,
    property,
  ]);
const activeId = () => l.script("return document.activeElement && document.activeElement.id");
async function element(selector) {
  return Object.values(await l.command("POST", "/element", { using: "css selector", value: selector }))[0];
}
const click = async (selector) => l.command("POST", `/element/${await element(selector)}/click`, {});
const keys = (...sequence) => pressKeys(l, ...sequence);
const waitFor = (check, what, ms = 5000) => poll(check, ms, what);

test("the tokens, the dark theme, the breakpoint and the Korean fonts apply", async () => {
  assert.equal(await css(":root", "--background"), ".97465 .01292 244.254");
  assert.equal(await css("#dark-sample", "--background"), ".1349 .027 282.17");
  assert.equal(await css("#dark-sample", "--app-bg"), ".95936 .01297 244.257", "no dark value: the light one");
  assert.equal(await css("body", "background-color"), await l.script(
    "const d = document.createElement('div'); d.style.color = 'oklch(.95936 .01297 244.257)'; document.body.append(d);" +
      "const c = getComputedStyle(d).color; d.remove(); return c;",
  ));
  assert.match(await css("body", "font-family"), /^Mona,/);

  // Body text in the system's Nanum Barun Gothic (both weights), display text in the shipped pixel font.
  const faces = await l.asyncScript(
    `const done = arguments[0];
     Promise.all([document.fonts.load("400 16px Mona", "한글"), document.fonts.load("700 16px Mona", "한글"),
                  document.fonts.load("16px 'Mulmaru Mono'", "한글")])
       .then(() => document.fonts.ready)
       .then(() => done([...document.fonts].map((f) => f.family + " " + f.weight + " " + f.status)),
             (e) => done(String(e)));`,
  );
  assert.deepEqual(faces, ["Mona 100 599 loaded", "Mona 600 900 loaded", "Mulmaru Mono normal loaded"]);
  const widths = await l.script(
    `const c = document.createElement("canvas").getContext("2d");
     const w = (font) => { c.font = font; return c.measureText("다람쥐 헌 쳇바퀴에 타고파").width; };
     return [w("16px Mona"), w("16px 'Mulmaru Mono'"), w("16px serif")];`,
  );
  assert.notEqual(widths[0], widths[2], "the body font is not the fallback");
  assert.notEqual(widths[1], widths[0], "the display font is its own");

  // The one breakpoint: at 1000 px the sign-in picture column tightens from 500 px to 380 px.
  const authColumn = () =>
    l.script(
      `const d = document.createElement("div"); d.className = "lcr-auth"; d.append(document.createElement("div"));
       document.body.append(d); const w = d.firstChild.getBoundingClientRect().width; d.remove(); return w;`,
    );
  const rect = await l.command("GET", "/window/rect");
  try {
    for (const [width, column] of [
      [1001, 500],
      [1000, 380],
    ]) {
      await l.command("POST", "/window/rect", { width, height: 700 });
      await waitFor(async () => (await l.script("return innerWidth")) === width, `a ${width} px wide page`);
      assert.equal(await authColumn(), column, `at ${width} px`);
    }
  } finally {
    await l.command("POST", "/window/rect", { width: rect.width, height: rect.height });
  }
});

test("a dialog keeps Tab inside itself and gives the focus back when it closes", async () => {
  await click("#open-dialog");
  await waitFor(async () => (await activeId()) === "trap-first", "the dialog's first field to take the focus");
  const seen = [];
  for (const k of [KEY.tab, KEY.tab, KEY.tab, [KEY.shift, KEY.tab], [KEY.shift, KEY.tab]]) {
    await keys(k);
    seen.push(await activeId());
  }
  assert.deepEqual(seen, ["trap-middle", "trap-last", "trap-first", "trap-last", "trap-middle"]);
  await keys(KEY.escape);
  await waitFor(async () => !(await l.script("return !!document.querySelector('[role=dialog]')")), "the dialog to close");
  assert.equal(await activeId(), "open-dialog");
});

test("copy puts the text on the clipboard of the app origin", async () => {
  await click("#copy");
  await waitFor(async () => (await l.script("return document.getElementById('copy-result').textContent")) === "true",
                "the copy");
  await click("#paste");
  const read = await waitFor(async () => {
    const t = await l.script("return document.getElementById('copy-result').textContent");
    return t.startsWith("읽음:") || t.startsWith("실패:") ? t : null;
  }, "the clipboard read");
  assert.equal(read, "읽음:복사 확인 ✓");
});

test("Korean text in dialogs, cards and empty states breaks between words, at 1100 and 900 px", async () => {
  const rect = await l.command("GET", "/window/rect");
  try {
    for (const width of [1100, 900]) {
      await l.command("POST", "/window/rect", { width, height: 1000 });
      await waitFor(async () => (await l.script("return innerWidth")) === width, `a ${width} px wide page`);
      await settlePage(l);
      assert.deepEqual(await lineBreaks(l, TEXT_BLOCKS), { split: [], rules: [] }, `at ${width} px`);
    }
  } finally {
    await l.command("POST", "/window/rect", { width: rect.width, height: rect.height });
  }
});

// Boxes that hold a long name, address or path, as the dialogs, the account rows, cards and the Play page's
// error show them.
const NAME = "QuorvaneMemberWithTheLongestNameAllowed_0f3c7a5e9b2d4c1a";
const ADDRESS = "https://localhost:27813/api/minecraft/launcher/link?state=0123456789abcdef0123456789abcdef";
const PATH = "/home/player/.local/share/com.quorvane.launcher/instances/quorvane/versions/1.20.1-fabric/1.20.1-fabric.jar";
const LONG_TOKEN_BOXES = [".lcr-dialog", ".lcr-pair-name-value", ".lcr-account-row", ".lcr-account-row-value", ".card-content", ".lcr-cta-error"];
const addLongTokens = () =>
  l.script(
    `const [name, address, path] = arguments;
     const box = document.createElement("section");
     box.innerHTML =
       '<div class="lcr-dialog"><div class="lcr-pair-grid">' +
       '<div class="lcr-pair-name"><span class="lcr-pair-name-label">Quorvane 계정</span><span class="lcr-pair-name-value"></span></div>' +
       '<div class="lcr-pair-name"><span class="lcr-pair-name-label">Minecraft</span><span class="lcr-pair-name-value"></span></div>' +
       '</div></div>' +
       '<div class="lcr-account"><div class="lcr-account-row"><span class="lcr-account-row-label">Microsoft</span>' +
       '<span class="lcr-account-row-value"></span><span class="badge">연결됨</span><span class="lcr-account-row-actions"></span></div></div>' +
       '<div class="lcr-cta"><div class="lcr-cta-error"><div class="lcr-cta-error-detail"></div></div></div>';
     document.querySelector("main").append(box);
     const card = document.createElement("div");
     card.className = "card";
     card.innerHTML = '<p class="card-content"></p>';
     document.querySelector(".gallery-grid").append(card);
     const values = box.querySelectorAll(".lcr-pair-name-value");
     values[0].textContent = name;
     values[1].textContent = address;
     box.querySelector(".lcr-account-row-value").textContent = address;
     box.querySelector(".lcr-cta-error-detail").textContent = path;
     card.firstChild.textContent = address;`,
    [NAME, ADDRESS, PATH],
  );

test("small labels read on one line, and long names, addresses and paths wrap in their boxes, at 1100 and 900 px", async () => {
  // The gallery's badges and chips with boxes holding long tokens; then the Settings page (gallery.html#pages),
  // whose memory ticks are absolutely placed and the last of them stands at the track's end.
  const rect = await l.command("GET", "/window/rect");
  try {
    for (const page of ["gallery", "settings"]) {
      if (page === "settings") {
        // Only the hash changes: the page is loaded again for its probe to be chosen.
        await l.navigate(`${GALLERY}#pages`);
        await l.script("setTimeout(() => location.reload()); return true");
        await waitFor(async () => (await l.script("return document.querySelectorAll('.lcr-settings-ram-ticks > span').length")) === 4,
                      "the memory slider's ticks");
      } else {
        await addLongTokens();
      }
      for (const width of [1100, 900]) {
        await l.command("POST", "/window/rect", { width, height: 1000 });
        await waitFor(async () => (await l.script("return innerWidth")) === width, `a ${width} px wide page`);
        await settlePage(l);
        assert.deepEqual(await labelsOnManyLines(l, LABELS), [], `${page} at ${width} px`);
        if (page === "gallery") assert.deepEqual(await overflowingBoxes(l, LONG_TOKEN_BOXES), [], `at ${width} px`);
      }
    }
  } finally {
    await l.command("POST", "/window/rect", { width: rect.width, height: rect.height });
  }
});

test("the gallery looks as its committed screenshot", async () => {
  await l.command("POST", "/window/rect", { width: 1100, height: 1000 });
  await l.navigate(GALLERY);
  await settlePage(l);
  await matchScreenshot(l, join(here, "artefacts"), "gallery");
});
