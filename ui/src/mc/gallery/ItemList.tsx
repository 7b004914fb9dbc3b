// A scrolling list of formatted item names, for the draw-time benchmark; with `plain` the same texts as
// plain spans, the benchmark's reference.
import { useLayoutEffect, useRef } from "react";
import { plainText } from "../text/components";
import { McText } from "../text/McText";

const COLORS = "0123456789abcdef";

export function itemName(i: number): string {
  const c = COLORS[i % 16];
  return i % 3 === 0
    ? JSON.stringify({ text: "", extra: [{ text: `${i}번 `, color: "gray" }, { text: "전설의 검", color: "gold", bold: i % 2 === 0 }] })
    : `§${c}${i}번 §l다이아몬드§r§7 곡괭이 §oLv.${i % 50}`;
}

export function ItemList({ count, plain }: { count: number; plain: boolean }) {
  const started = useRef(performance.now());
  useLayoutEffect(() => {
    requestAnimationFrame(() => {
      document.documentElement.dataset.listDrawnMs = String(performance.now() - started.current);
    });
  }, []);
  return (
    <ul id="kit-list" className="kit-list">
      {Array.from({ length: count }, (_, i) => (
        <li key={i}>{plain ? <span className="kit-plain">{plainText(itemName(i))}</span> : <McText value={itemName(i)} />}</li>
      ))}
    </ul>
  );
}
