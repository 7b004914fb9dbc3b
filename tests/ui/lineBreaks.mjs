// How the page breaks its text into lines, read from the engine: interface text breaks between words
// (word-break: keep-all), a token longer than its line still breaks where it must (overflow-wrap: break-word,
// which leaves the width a box takes for its content alone), small labels stay on one line, and the boxes
// that hold long names, addresses and codes wrap them inside themselves.

/**
 * The words (runs without white space) inside the elements that `selectors` find which the engine drew on
 * more than one line, each with the element's classes; and, per selector, the elements whose computed
 * word-break or overflow-wrap are not those of Korean interface text.
 */
export function lineBreaks(l, selectors) {
  return l.script(
    `const split = [];
     const rules = [];
     for (const selector of arguments[0]) {
       for (const root of document.querySelectorAll(selector)) {
         const s = getComputedStyle(root);
         if (s.wordBreak !== "keep-all" || s.overflowWrap !== "break-word") rules.push(selector + ": " + s.wordBreak + " " + s.overflowWrap);
         const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           for (const m of node.data.matchAll(/\\S+/g)) {
             const range = document.createRange();
             range.setStart(node, m.index);
             range.setEnd(node, m.index + m[0].length);
             const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom)));
             if (lines.size > 1) split.push(m[0] + " (" + root.className + ")");
           }
         }
       }
     }
     return { split, rules };`,
    [selectors],
  );
}

/** The selectors of the dialogs, cards and empty states of the interface. */
export const TEXT_BLOCKS = [".lcr-dialog", ".card", ".lcr-empty-inline", ".lcr-empty-card", ".lcr-empty-centered"];

/**
 * The small labels, absolutely placed or as wide as their text, that read on one line wherever they stand:
 * the memory slider's ticks, badges and chips, counts, pills and tabs, the sign-in's step marks, and the
 * kit's tooltip lines and item counts; and every number, amount, price, count and time (lcr-num), the
 * narrow columns named among them: the economy bands' counts, the order list's points, the dungeon ranking's
 * times and party sizes and the goods' stock.
 */
export const LABELS = [
  ".lcr-num",
  ".lcr-orders-num",
  ".lcr-orders-date",
  ".lcr-rank-col-time",
  ".lcr-rank-col-party",
  ".lcr-goods-stock",
  ".lcr-auction-price",
  ".lcr-settings-ram-ticks > span",
  ".lcr-settings-ram-value",
  ".lcr-settings-version",
  ".badge",
  ".lcr-rarity",
  ".lcr-uuid-chip",
  ".lcr-stage-chip",
  ".lcr-filter-chip",
  ".lcr-rpg-point-chip",
  ".lcr-rpg-skill-chip",
  ".lcr-rpg-prof",
  ".lcr-quest-reward-chip",
  ".lcr-econ-ratio-badge",
  ".lcr-econ-dist-count",
  ".lcr-auction-balance",
  ".lcr-goods-price",
  ".lcr-log-drawer-count",
  ".lcr-auth-step-mark",
  ".lcr-topbar-tab",
  ".lcr-topbar-points",
  ".lcr-topbar-playing",
  ".lcr-segment-item",
  ".lcr-dungeon-tab",
  ".lcr-inventory-server",
  ".lcr-inventory-toggle",
  ".mc-tooltip__line",
  ".mc-item__count",
];

/** The labels that `selectors` find whose text the engine drew on more than one line, with their text. */
export function labelsOnManyLines(l, selectors = LABELS) {
  return l.script(
    `const many = [];
     for (const selector of arguments[0]) {
       for (const label of document.querySelectorAll(selector)) {
         const rects = [];
         const walker = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           const range = document.createRange();
           range.selectNodeContents(node);
           rects.push(...[...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0));
         }
         // Rects that overlap in height stand on one line (a chip's parts may sit on one baseline in two sizes).
         rects.sort((a, b) => a.top - b.top);
         let lines = 0;
         let bottom = -Infinity;
         for (const r of rects) {
           if (r.top >= bottom - 1) lines++;
           bottom = Math.max(bottom, r.bottom);
         }
         if (lines > 1) many.push(selector + ": " + label.textContent.trim());
       }
     }
     return many;`,
    [selectors],
  );
}

/**
 * The boxes that `selectors` find whose text runs out of them sideways, each with its text: a long name,
 * address or code wraps inside the box that holds it.
 */
export function overflowingBoxes(l, selectors) {
  return l.script(
    `return arguments[0].flatMap((selector) => [...document.querySelectorAll(selector)]
       .filter((box) => box.scrollWidth > box.clientWidth)
       .map((box) => selector + ": " + box.textContent.trim()));`,
    [selectors],
  );
}

/**
 * The labels of `labelsOnManyLines` at each window width in turn (the page settled by `settle` first), as
 * "at <width> px: <label>"; the window is given its size back after.
 */
export async function labelsOnManyLinesAt(l, widths, settle, selectors = LABELS) {
  const rect = await l.command("GET", "/window/rect");
  const many = [];
  try {
    for (const width of widths) {
      await l.command("POST", "/window/rect", { width, height: rect.height });
      for (let i = 0; (await l.script("return innerWidth")) !== width; i++) {
        if (i === 100) throw new Error(`the window never became ${width} px wide`);
        await new Promise((r) => setTimeout(r, 50));
      }
      await settle(l);
      many.push(...(await labelsOnManyLines(l, selectors)).map((label) => `at ${width} px: ${label}`));
    }
  } finally {
    await l.command("POST", "/window/rect", { width: rect.width, height: rect.height });
  }
  return many;
}
