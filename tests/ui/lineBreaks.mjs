// How the page breaks its Korean text into lines, read from the engine: interface text breaks between words
// (word-break: keep-all), and a token longer than its line still breaks (overflow-wrap: anywhere).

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
         if (s.wordBreak !== "keep-all" || s.overflowWrap !== "anywhere") rules.push(selector + ": " + s.wordBreak + " " + s.overflowWrap);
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
