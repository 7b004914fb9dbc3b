// Amounts as the player reads them: Korean digit grouping.
export { formatPoints } from "../points";

/** 1234567 gives "1,234,567"; an amount that is not known (null, or not a finite number) gives "—". */
export const groupKo = (n: number | null) => (typeof n === "number" && Number.isFinite(n) ? n.toLocaleString("ko-KR") : "—");
