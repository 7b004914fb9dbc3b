// The economy figures' verdict on burning against minting, and the distribution bars.
export interface EconomyGoldFlow {
  windowDays: number;
  mintedTotal: number;
  burnedTotal: number;
  burnToMintRatio: number | null;
}

export interface EconomyHealth {
  totalGoldEarned: number;
  totalGoldSpent: number;
  circulatingGold: number;
  circulatingGem: number;
  goldFlow: EconomyGoldFlow | null;
  walletCount: number;
  distribution: { label: string; min: number; count: number }[];
}

export type Tone = "muted" | "warn" | "info" | "ok";

/** The verdict and the badge's text: "1.23 · 소각 우세", or the verdict alone without a ratio. */
export function ratioBadge(flow: EconomyGoldFlow | null): { tone: Tone; text: string } {
  const r = flow?.burnToMintRatio;
  if (r === null || r === undefined || !Number.isFinite(r)) {
    return { tone: "muted", text: flow ? "발행 없음 · 판정 보류" : "판정 보류" };
  }
  const [tone, verdict]: [Tone, string] = r < 0.9 ? ["warn", "발행 우세"] : r > 1.1 ? ["info", "소각 우세"] : ["ok", "균형"];
  return { tone, text: `${r.toFixed(2)} · ${verdict}` };
}

/** The left side of the ratio line. */
export const ratioLabel = (flow: EconomyGoldFlow | null) => (flow ? `최근 ${flow.windowDays}일 소각/발행` : "소각/발행 비율");

/** Each band's bar width in whole percent of the largest band (at least 1), halves rounded up. */
export function barWidths(counts: readonly number[]): number[] {
  const largest = Math.max(1, ...counts);
  return counts.map((c) => Math.floor((c / largest) * 100 + 0.5));
}
