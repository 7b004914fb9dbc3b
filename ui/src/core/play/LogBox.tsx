import { useLayoutEffect, useRef, useState } from "react";
import type { LogLine } from "../launch/logLines";
import { LOG_END_MARGIN_PX, LOG_ROW_PX, logRowText, logWindow } from "./logWindow";

/** A log the list can read without copying it: the launch store's log, or a plain list. */
export interface LogSource {
  readonly length: number;
  slice(from: number, to: number): LogLine[];
}

/**
 * The log's lines in a scrolling list that draws only the rows in view. It follows new lines while it
 * is scrolled to the end and stays put while the player reads further up.
 */
export function LogBox({ logs, height = 280 }: { logs: LogSource; height?: number }) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const atEnd = useRef(true);
  const count = logs.length;

  const onScroll = () => {
    const el = box.current;
    if (!el) return;
    setScrollTop(el.scrollTop);
    atEnd.current = el.scrollTop + el.clientHeight >= el.scrollHeight - LOG_END_MARGIN_PX;
  };

  // Every change of the count while at the end moves the view to the new end, from the row height alone.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || !atEnd.current) return;
    const end = Math.max(0, count * LOG_ROW_PX - height);
    el.scrollTop = end;
    setScrollTop(end);
  }, [count, height]);

  const [start, end] = logWindow(scrollTop, height, count);
  const rows = logs.slice(start, end);
  return (
    <div
      ref={box}
      className="lcr-logbox"
      style={{ height, position: "relative" }}
      onScroll={onScroll}
      tabIndex={0}
      role="log"
      aria-live="off"
      aria-label="로그 내용"
    >
      <div style={{ height: count * LOG_ROW_PX, position: "relative" }}>
        {rows.map((l, i) => (
          <div
            key={start + i}
            className={`lcr-logline lcr-log-${l.level}`}
            style={{ position: "absolute", top: (start + i) * LOG_ROW_PX, left: 0, right: 0 }}
          >
            {logRowText(l.level, l.line)}
          </div>
        ))}
      </div>
    </div>
  );
}
