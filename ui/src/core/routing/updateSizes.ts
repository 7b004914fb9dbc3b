// The update dialog's progress: a percentage when the download's length is known, and the sizes in MB.

/** Bytes as megabytes with one decimal: 13,107,200 bytes read "12.5MB". */
export function formatMegabytes(bytes: number): string {
  return `${(bytes / 1_048_576).toFixed(1)}MB`;
}

/** The percentage (0..100, whole) when total is a number above 0, else null (the bar then moves on its own). */
export function progressPercent(downloaded: number, total: number | undefined | null): number | null {
  if (typeof total !== "number" || !(total > 0)) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

/** The text under the bar: "40% · 4.0MB / 10.0MB", or the downloaded size alone without a length. */
export function progressText(downloaded: number, total: number | undefined | null): string {
  const pct = progressPercent(downloaded, total);
  if (pct === null) return formatMegabytes(downloaded);
  return `${pct}% · ${formatMegabytes(downloaded)} / ${formatMegabytes(total as number)}`;
}
