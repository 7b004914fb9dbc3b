// The launch log's list draws only the rows in view (and a few around them), however long the log.

export const LOG_ROW_PX = 18;
export const LOG_OVERSCAN = 12;
export const LOG_END_MARGIN_PX = 40;

const MARKERS: Record<string, string> = { info: "·", warn: "▲", error: "✖" };

/** The rows to draw, [start, end), for a scroll offset and a list height. */
export function logWindow(scrollTop: number, height: number, count: number): [number, number] {
  const first = Math.floor(Math.max(0, scrollTop) / LOG_ROW_PX);
  const start = Math.min(count, Math.max(0, first - LOG_OVERSCAN));
  const end = Math.min(count, start + Math.ceil(height / LOG_ROW_PX) + 2 * LOG_OVERSCAN);
  return [start, end];
}

/** A row's text: the level's marker, a space and the line (the line alone for a level without marker). */
export function logRowText(level: string, line: string): string {
  const marker = MARKERS[level];
  return marker ? `${marker} ${line}` : line;
}
