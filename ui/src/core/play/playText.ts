// Texts of the Play page that are computed.

/** The time since a game started: "m:ss" under an hour, "h:mm:ss" from an hour on; never below 0:00. */
export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

/** The log drawer's line count: the number in Korean digit grouping followed by "줄". */
export const formatLineCount = (n: number) => `${n.toLocaleString("ko-KR")}줄`;

/** The log as copied: one "[level] line" a line. */
export const logAsText = (lines: ReadonlyArray<{ level: string; line: string }>) =>
  lines.map((l) => `[${l.level}] ${l.line}`).join("\n");
