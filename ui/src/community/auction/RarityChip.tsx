import { rarityLabel } from "../labels";

/**
 * An auction item's rarity; the class is the lower-cased code, so unknown codes show themselves uncoloured.
 * No rarity, no chip.
 */
export function RarityChip({ rarity }: { rarity: string }) {
  if (!rarity) return null;
  return <span className={`lcr-rarity lcr-rarity--${rarity.toLowerCase()}`}>{rarityLabel(rarity)}</span>;
}
