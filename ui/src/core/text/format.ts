// Dates are shown in Korean, in Seoul time, wherever the player is.

/**
 * "-" for an empty, missing or unreadable value; else the date with the given options, in Seoul time unless
 * the options name another time zone.
 */
export function formatSeoulDateTime(value: string | number | null | undefined, options: Intl.DateTimeFormatOptions = {}) {
  if (value === null || value === undefined || value === "") return "-";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "-";
  return new Intl.DateTimeFormat("ko-KR", { timeZone: "Asia/Seoul", ...options }).format(date);
}
