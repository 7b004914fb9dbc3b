import { type RefObject, useEffect, useState } from "react";
import { gridColumns, windowRange } from "./windowing";

export interface WindowSpec {
  /** Items in the list. */
  count: number;
  /** Height of one row including the gap below it. */
  rowHeight: number;
  /** For a grid: the smallest column width and the gap between columns; a plain list has one column. */
  column?: { min: number; gap: number };
  overscan?: number;
}

export interface ListWindow {
  /** Items [first, last) are drawn. */
  first: number;
  last: number;
  columns: number;
  /** Space left for the rows above and below the drawn ones. */
  before: number;
  after: number;
}

function scrollerOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y === "auto" || y === "scroll") return p;
  }
  return null;
}

/** The part of a long list or grid under `ref` that is on screen, following scrolling and resizing. */
export function useWindow(ref: RefObject<HTMLElement | null>, { count, rowHeight, column, overscan = 4 }: WindowSpec): ListWindow {
  const [view, setView] = useState({ offset: 0, viewport: 0, width: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const scroller = scrollerOf(el);
    const measure = () => {
      const list = el.getBoundingClientRect();
      const area = scroller ? scroller.getBoundingClientRect() : { top: 0, height: window.innerHeight };
      const next = { offset: area.top - list.top, viewport: area.height, width: list.width };
      setView((v) => (v.offset === next.offset && v.viewport === next.viewport && v.width === next.width ? v : next));
    };
    measure();
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => {
      target.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [ref]);
  const columns = column ? gridColumns(view.width, column.min, column.gap) : 1;
  const rows = Math.ceil(count / columns);
  const { start, end } = windowRange({ offset: view.offset, viewport: view.viewport, rowHeight, rows, overscan });
  return {
    first: start * columns,
    last: Math.min(count, end * columns),
    columns,
    before: start * rowHeight,
    after: (rows - end) * rowHeight,
  };
}
