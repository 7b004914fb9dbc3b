// The character in a dyed, trimmed, enchanted armour set with items in both hands, for the kit gallery.
import type { ArmorSet } from "../model/armorRules";
import { McSkinViewer } from "../skin/McSkinViewer";
import type { McItem } from "../text/item";

const ENCHANTED = [{ id: "protection", level: 4 }];
export const GALLERY_ARMOR: ArmorSet = {
  head: { id: "minecraft:leather_helmet", count: 1, dyedColor: 0x3366cc, enchantments: ENCHANTED },
  chest: { id: "minecraft:diamond_chestplate", count: 1, trim: { material: "minecraft:gold", pattern: "minecraft:coast" }, enchantments: ENCHANTED },
  legs: { id: "minecraft:iron_leggings", count: 1, trim: { material: "minecraft:iron", pattern: "minecraft:sentry" } },
  feet: { id: "minecraft:netherite_boots", count: 1, enchantments: ENCHANTED },
};
const MAIN: McItem = { id: "minecraft:diamond_sword", count: 1, enchantments: [{ id: "sharpness", level: 5 }] };
const OFF: McItem = { id: "minecraft:totem_of_undying", count: 1 };

export function CharacterView() {
  return (
    <div className="kit-character" data-testid="character-view">
      <McSkinViewer armor={GALLERY_ARMOR} mainHand={MAIN} offHand={OFF} />
    </div>
  );
}
