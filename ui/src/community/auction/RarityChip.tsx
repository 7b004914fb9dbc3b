import { rarityLabel } from "../labels";

/** An auction item's rarity; the class is the lower-cased code, so unknown codes show themselves uncoloured. */
export function RarityChip({ rarity }: { rarity: string }) {
  return <span className={`lcr-rarity lcr-rarity--${rarity.toLowerCase()}`}>{rarityLabel(rarity)}</span>;
}
