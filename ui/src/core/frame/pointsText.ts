/** The top bar's points: the wallet's points in Korean digit grouping followed by "P", or "—" without them. */
export function pointsText(wallet: { points: unknown } | null): string {
  const points = wallet?.points;
  if (typeof points !== "number" || !Number.isFinite(points)) return "—";
  return `${points.toLocaleString("ko-KR")}P`;
}
