// Which rows of a long list are on screen: only those (and a few around them) are put into the document.

/** Rows drawn when the list has not been laid out yet (no viewport to measure). */
export const UNMEASURED_ROWS = 24;

export interface WindowInput {
  /** How far the viewport's top is below the list's top, in pixels (negative while the list starts lower). */
  offset: number;
  /** The viewport's height in pixels. */
  viewport: number;
  rowHeight: number;
  rows: number;
  overscan: number;
}

/** The rows [start, end) to draw. */
export function windowRange({ offset, viewport, rowHeight, rows, overscan }: WindowInput): { start: number; end: number } {
  if (viewport <= 0 || rowHeight <= 0) return { start: 0, end: Math.min(rows, UNMEASURED_ROWS) };
  const start = Math.min(rows, Math.max(0, Math.floor(offset / rowHeight) - overscan));
  const end = Math.min(rows, Math.max(start, Math.ceil((offset + viewport) / rowHeight) + overscan));
  return { start, end };
}

/** Columns of a grid that fills columns of at least `min` pixels with `gap` between them. */
export function gridColumns(width: number, min: number, gap: number): number {
  if (width <= 0) return 1;
  return Math.max(1, Math.floor((width + gap) / (min + gap)));
}
