// Points as the community's pages write them.

/** The number grouped in the Korean manner followed by "P" (1500 → "1,500P"). */
export function formatPoints(n: number): string {
  return `${n.toLocaleString("ko-KR")}P`;
}
