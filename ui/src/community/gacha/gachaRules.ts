// A gacha pool's card texts, its rate chips and which pools have a pull running.
import { currencyLabel, formatRate, gachaRarityClass, gachaRarityLabel } from "../labels";
import { groupKo } from "../shared/money";

export interface GachaPool {
  id: string;
  name: string;
  description: string | null;
  costType: string;
  costAmount: number;
  pityCount: number;
  rarityRates: { rarity: string; probability: number }[];
}

export interface GachaPullResult {
  itemId: string;
  rewardName: string;
  rarity: string;
  isPity: boolean;
}

/** "비용 골드 1,000"; a cost in anything but gold or gems is in points. */
export function costText(pool: Pick<GachaPool, "costType" | "costAmount">): string {
  const word = pool.costType === "GOLD" || pool.costType === "GEM" ? currencyLabel(pool.costType) : "포인트";
  return `비용 ${word} ${groupKo(pool.costAmount)}`;
}

export const pityText = (pityCount: number) => `천장 ${groupKo(pityCount)}회`;

/** One chip per rate above 0, in the server's order. */
export function rateChips(rates: GachaPool["rarityRates"]): { className: string; text: string }[] {
  return rates
    .filter((r) => r.probability > 0)
    .map((r) => ({
      className: `lcr-rarity lcr-rarity--${gachaRarityClass(r.rarity)}`,
      text: `${gachaRarityLabel(r.rarity)} ${formatRate(r.probability)}%`,
    }));
}

/** The rows of the results card, in the answer's order: the reward, its rarity code and the pity mark. */
export function resultRows(results: readonly GachaPullResult[]): { name: string; rarity: string; pity: boolean }[] {
  return results.map((r) => ({ name: r.rewardName, rarity: r.rarity, pity: r.isPity === true }));
}

/** The pools with a pull in flight: a pool's buttons stay disabled until its own pull has its answer. */
export const withPull = (pulling: ReadonlySet<string>, id: string) => new Set(pulling).add(id);
export function withoutPull(pulling: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(pulling);
  next.delete(id);
  return next;
}
