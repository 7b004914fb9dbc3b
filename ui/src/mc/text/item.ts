// The kit's item record, built by the community views, and the lines of its tooltip.
import { type TextComponent, parseTextComponent } from "./components";
import type { McLanguage } from "./language";

export type McRarity = "common" | "uncommon" | "rare" | "epic";

export interface McItem {
  id: string;
  count: number;
  /** JSON text component or section-sign text. */
  customName?: string;
  enchantments?: { id: string; level: number }[];
  damage?: number;
  maxDamage?: number;
  rarity?: McRarity;
  /** 0xRRGGBB */
  dyedColor?: number;
  trim?: { material: string; pattern: string };
}

/** Rarity → name colour and the rarity an enchanted item shows. */
export const RARITY_STYLES: Record<McRarity, { color: string; enchanted: McRarity }> = {
  common: { color: "white", enchanted: "rare" },
  uncommon: { color: "yellow", enchanted: "rare" },
  rare: { color: "aqua", enchanted: "epic" },
  epic: { color: "light_purple", enchanted: "epic" },
};

export const SINGLE_LEVEL_ENCHANTMENTS: ReadonlySet<string> = new Set([
  "minecraft:aqua_affinity",
  "minecraft:binding_curse",
  "minecraft:channeling",
  "minecraft:flame",
  "minecraft:infinity",
  "minecraft:mending",
  "minecraft:multishot",
  "minecraft:silk_touch",
  "minecraft:vanishing_curse",
]);

export const CURSE_ENCHANTMENTS: ReadonlySet<string> = new Set(["minecraft:binding_curse", "minecraft:vanishing_curse"]);

/** The item's trim when both its material and its pattern are texts; a trim of another shape is none. */
export function itemTrim(item: McItem): { material: string; pattern: string } | undefined {
  const trim: unknown = item.trim;
  if (typeof trim !== "object" || trim === null) return undefined;
  const { material, pattern } = trim as Record<string, unknown>;
  return typeof material === "string" && typeof pattern === "string" ? { material, pattern } : undefined;
}

/** The item's enchantments that have a text id and a numeric level; other entries are left out. */
export function itemEnchantments(item: McItem): { id: string; level: number }[] {
  const list: unknown = item.enchantments;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (e): e is { id: string; level: number } =>
      typeof e === "object" && e !== null && typeof e.id === "string" && typeof e.level === "number" && Number.isFinite(e.level),
  );
}

/** The shown rarity: an unknown one counts as common; enchantments raise it. */
function shownRarity(item: McItem): McRarity {
  const own: McRarity = item.rarity && Object.hasOwn(RARITY_STYLES, item.rarity) ? item.rarity : "common";
  return (item.enchantments?.length ?? 0) > 0 ? RARITY_STYLES[own].enchanted : own;
}

export function itemTooltipLines(item: McItem, lang: McLanguage, extra: readonly TextComponent[] = []): TextComponent[] {
  const color = RARITY_STYLES[shownRarity(item)].color;
  const lines: TextComponent[] = [
    item.customName !== undefined
      ? { text: "", color, italic: true, extra: [parseTextComponent(item.customName)] }
      : { text: lang.itemName(item.id), color },
  ];
  for (const e of itemEnchantments(item)) {
    let id = e.id.trim().toLowerCase();
    if (!id.includes(":")) id = "minecraft:" + id;
    const single = e.level === 1 && SINGLE_LEVEL_ENCHANTMENTS.has(id);
    const text = single ? lang.enchantmentName(id) : `${lang.enchantmentName(id)} ${lang.enchantmentLevel(e.level)}`;
    lines.push({ text, color: CURSE_ENCHANTMENTS.has(id) ? "red" : "gray" });
  }
  const max = item.maxDamage ?? 0;
  const damage = item.damage ?? 0;
  if (max > 0 && damage > 0) lines.push({ text: lang.format("item.durability", [max - damage, max], "내구도: %s / %s") });
  return [...lines, ...extra];
}
