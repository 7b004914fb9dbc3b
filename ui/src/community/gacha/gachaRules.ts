// A gacha pool's card texts, its rate chips and which pools have a pull running.
import { currencyLabel, formatRate, gachaRarityClass, gachaRarityLabel } from "../labels";
import { groupKo } from "../shared/money";
import { entriesOf, fieldsOf, idText, numberOrNull, textOr, textOrNull } from "../shared/read";

export interface GachaRate {
  rarity: string;
  probability: number | null;
}

/** A pool as its card draws it; a field of another shape reads as missing (null or ""). */
export interface GachaPool {
  id: string;
  name: string;
  description: string | null;
  costType: string;
  costAmount: number | null;
  pityCount: number | null;
  rarityRates: GachaRate[];
}

export interface GachaPullResult {
  itemId: string;
  rewardName: string;
  rarity: string;
  isPity: boolean;
}

export function readPool(p: Record<string, unknown>): GachaPool {
  return {
    id: idText(p.id),
    name: textOr(p.name),
    description: textOrNull(p.description),
    costType: textOr(p.costType),
    costAmount: numberOrNull(p.costAmount),
    pityCount: numberOrNull(p.pityCount),
    rarityRates: entriesOf(p.rarityRates).map((r) => ({ rarity: textOr(r.rarity), probability: numberOrNull(r.probability) })),
  };
}

/** The pools of a `fetch_gacha_pools` answer; entries that are no objects are left out. */
export const poolsOf = (answer: unknown) => entriesOf(answer).map(readPool);

/** The results of a pull's answer, in its order; entries that are no objects are left out. */
export const resultsOf = (answer: unknown): GachaPullResult[] =>
  entriesOf(fieldsOf(answer).results).map((r) => ({ itemId: idText(r.itemId), rewardName: textOr(r.rewardName), rarity: textOr(r.rarity), isPity: r.isPity === true }));

/** "비용 골드 1,000"; a cost in anything but gold or gems is in points. */
export function costText(pool: Pick<GachaPool, "costType" | "costAmount">): string {
  const word = pool.costType === "GOLD" || pool.costType === "GEM" ? currencyLabel(pool.costType) : "포인트";
  return `비용 ${word} ${groupKo(pool.costAmount)}`;
}

export const pityText = (pityCount: number | null) => (pityCount === null ? "천장 —" : `천장 ${groupKo(pityCount)}회`);

/** One chip per rate above 0, in the server's order. */
export function rateChips(rates: readonly GachaRate[]): { className: string; text: string }[] {
  return rates
    .filter((r): r is { rarity: string; probability: number } => r.probability !== null && r.probability > 0)
    .map((r) => ({
      className: `lcr-rarity lcr-rarity--${gachaRarityClass(r.rarity)}`,
      text: r.rarity ? `${gachaRarityLabel(r.rarity)} ${formatRate(r.probability)}%` : `${formatRate(r.probability)}%`,
    }));
}

/** A name as a card or a row shows it: "—" where the answer gives none. */
export const shownName = (name: string) => name || "—";

/** The rows of the results card, in the answer's order: the reward ("—" without a name), its rarity code and the pity mark. */
export function resultRows(results: readonly GachaPullResult[]): { name: string; rarity: string; pity: boolean }[] {
  return results.map((r) => ({ name: shownName(r.rewardName), rarity: r.rarity, pity: r.isPity }));
}

/** The pools with a pull in flight: a pool's buttons stay disabled until its own pull has its answer. */
export const withPull = (pulling: ReadonlySet<string>, id: string) => new Set(pulling).add(id);
export function withoutPull(pulling: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(pulling);
  next.delete(id);
  return next;
}
