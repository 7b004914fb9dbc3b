// Amounts as the player reads them: Korean digit grouping.
export { formatPoints } from "../points";

/** 1234567 gives "1,234,567". */
export const groupKo = (n: number) => n.toLocaleString("ko-KR");
