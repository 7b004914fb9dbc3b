// The economy figures as the view draws them, their verdict on burning against minting, and the
// distribution bars.
import { entriesOf, fieldsOf, numberOrNull, recordOrNull, textOr } from "../shared/read";

export interface EconomyGoldFlow {
  windowDays: number | null;
  burnToMintRatio: number | null;
}

export interface EconomyBand {
  label: string;
  count: number | null;
}

/** The figures the view draws; a figure of another shape reads as null. */
export interface EconomyHealth {
  totalGoldEarned: number | null;
  totalGoldSpent: number | null;
  circulatingGold: number | null;
  circulatingGem: number | null;
  goldFlow: EconomyGoldFlow | null;
  walletCount: number | null;
  distribution: EconomyBand[];
}

/** An answer of `fetch_economy_health`; a gold flow that is no object is none, bands that are no objects are left out. */
export function readEconomy(answer: unknown): EconomyHealth {
  const a = fieldsOf(answer);
  const flow = recordOrNull(a.goldFlow);
  return {
    totalGoldEarned: numberOrNull(a.totalGoldEarned),
    totalGoldSpent: numberOrNull(a.totalGoldSpent),
    circulatingGold: numberOrNull(a.circulatingGold),
    circulatingGem: numberOrNull(a.circulatingGem),
    goldFlow: flow && { windowDays: numberOrNull(flow.windowDays), burnToMintRatio: numberOrNull(flow.burnToMintRatio) },
    walletCount: numberOrNull(a.walletCount),
    distribution: entriesOf(a.distribution).map((b) => ({ label: textOr(b.label), count: numberOrNull(b.count) })),
  };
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
export const ratioLabel = (flow: EconomyGoldFlow | null) => (flow ? `최근 ${flow.windowDays ?? "—"}일 소각/발행` : "소각/발행 비율");

/** Each band's bar width in whole percent of the largest band (at least 1), halves rounded up; no count, no bar. */
export function barWidths(counts: readonly (number | null)[]): number[] {
  // a loop, not a spread: a list of this length would be too many arguments for one call
  let largest = 1;
  for (const c of counts) if (c !== null && c > largest) largest = c;
  return counts.map((c) => Math.floor(((c ?? 0) / largest) * 100 + 0.5));
}
