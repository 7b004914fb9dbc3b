// A full player inventory (36 slots, the armour column and the off hand) for the kit gallery.
import { McSlot } from "../item/McSlot";
import type { McItem } from "../text/item";

const ARMOUR_PLACEHOLDERS = ["helmet", "chestplate", "leggings", "boots"];

export const INVENTORY_ITEMS: (McItem | null)[] = [
  { id: "minecraft:stone", count: 64 },
  { id: "minecraft:diamond_sword", count: 1, enchantments: [{ id: "sharpness", level: 5 }] },
  { id: "minecraft:iron_pickaxe", count: 1, maxDamage: 250, damage: 180 },
  { id: "minecraft:apple", count: 12 },
  { id: "minecraft:oak_planks", count: 32 },
  { id: "minecraft:bow", count: 1, maxDamage: 384, damage: 40, enchantments: [{ id: "power", level: 3 }] },
  { id: "minecraft:elytra", count: 1, maxDamage: 432, damage: 431 },
  { id: "minecraft:leather_helmet", count: 1, dyedColor: 0x3366cc },
  { id: "minecraft:diamond", count: 9 },
  ...Array.from({ length: 27 }, (_, i): McItem | null =>
    i % 3 === 2 ? null : { id: ["minecraft:iron_ingot", "minecraft:bread", "minecraft:torch", "minecraft:arrow"][i % 4], count: 1 + ((i * 7) % 64) },
  ),
];

export function InventoryGrid({ items = INVENTORY_ITEMS }: { items?: (McItem | null)[] }) {
  return (
    <div className="kit-inventory" data-testid="inventory-grid">
      <div className="kit-inventory__armour">
        {ARMOUR_PLACEHOLDERS.map((p) => (
          <McSlot key={p} item={null} placeholder={`armor_${p}`} description="방어구 칸" />
        ))}
        <McSlot item={null} placeholder="shield" description="보조 손" />
      </div>
      <div className="kit-inventory__grid">
        {items.slice(9, 36).map((item, i) => (
          <McSlot key={i + 9} item={item} />
        ))}
      </div>
      <div className="kit-inventory__grid kit-inventory__hotbar">
        {items.slice(0, 9).map((item, i) => (
          <McSlot key={i} item={item} selected={i === 0} />
        ))}
      </div>
    </div>
  );
}
