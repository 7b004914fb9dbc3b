// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  type ItemEntry,
  type Snapshot,
  EMPTY_INVENTORY_VIEW,
  defaultKey,
  gridMove,
  saleSnapshot,
  slotLabel,
  snapshotView,
  tabStopPosition,
  toMcItem,
  totalArmorPoints,
} from "./inventoryRules";
import { sellLines, sellResultText, typedAmount } from "./sellRules";

const snap = (over: Partial<Snapshot> = {}): Snapshot => ({
  serverId: "s1",
  serverName: "야생",
  updatedAt: "2026-12-14T10:00:00Z",
  gameMode: "SURVIVAL",
  inventory: [],
  armor: [null, null, null, null],
  offHand: null,
  heldSlot: 0,
  maxHealth: 20,
  health: 20,
  foodLevel: 20,
  level: 0,
  xpProgress: 0,
  ...over,
});
const entry = (slot: unknown, type: string, amount: unknown = 1, more: Partial<ItemEntry> = {}): ItemEntry => ({ slot, type, amount, ...more });

describe("toMcItem", () => {
  it.each<[ItemEntry | null, unknown]>([
    [null, null],
    [{ type: "LEGACY_STONE", amount: 1 }, null],
    [{ type: "DIAMOND", amount: 0 }, { id: "minecraft:diamond", count: 1 }],
    [{ type: "DIAMOND", amount: 7.9 }, { id: "minecraft:diamond", count: 7 }],
    [{ type: "IRON_SWORD", amount: 1, maxDurability: 250, durability: 40 }, { id: "minecraft:iron_sword", count: 1, maxDamage: 250, damage: 210 }],
    [{ type: "IRON_SWORD", amount: 1, maxDurability: 250, durability: 300 }, { id: "minecraft:iron_sword", count: 1, maxDamage: 250, damage: 0 }],
    [{ type: "IRON_SWORD", amount: 1, maxDurability: 250, durability: -5 }, { id: "minecraft:iron_sword", count: 1, maxDamage: 250, damage: 250 }],
    [{ type: "IRON_SWORD", amount: 1, durability: 40 }, { id: "minecraft:iron_sword", count: 1 }],
    [
      { type: "minecraft:leather_helmet", amount: 1, enchantments: [], displayName: "모자", dyedColor: 0x3366cc, rarity: "RARE" },
      { id: "minecraft:leather_helmet", count: 1, customName: "모자", dyedColor: 0x3366cc, rarity: "rare" },
    ],
  ])("%j → %j", (e, want) => {
    expect(toMcItem(e)).toEqual(want);
  });
});

describe("snapshotView", () => {
  it("keeps entries of slots 0-35 only, the later of two for one slot", () => {
    const view = snapshotView(
      snap({ inventory: [entry(36, "STONE"), entry(-1, "STONE"), entry(2.5, "STONE"), entry("4", "STONE"), entry(3, "DIRT"), entry(3, "SAND", 5), entry(35, "TORCH")] }),
    );
    expect(view.slots.map((s, i) => (s ? `${i}:${s.id}` : null)).filter(Boolean)).toEqual(["3:minecraft:sand", "35:minecraft:torch"]);
  });

  it("reads the armour list feet first", () => {
    const view = snapshotView(snap({ armor: [{ type: "IRON_BOOTS", amount: 1 }, null, null, { type: "TURTLE_HELMET", amount: 1 }] }));
    expect([view.armor.head?.id, view.armor.chest, view.armor.legs, view.armor.feet?.id]).toEqual(["minecraft:turtle_helmet", null, null, "minecraft:iron_boots"]);
  });

  it.each<[unknown, number | null]>([
    [4, 4],
    [9, null],
    ["3", null],
    [1.5, null],
    [undefined, null],
  ])("held slot %j counts as %j, the main hand follows it", (held, want) => {
    const view = snapshotView(snap({ heldSlot: held, inventory: [entry(4, "BOW")] }));
    expect(view.heldSlot).toBe(want);
    expect(view.mainHand?.id ?? null).toBe(want === 4 ? "minecraft:bow" : null);
  });

  it("of no snapshot is the empty view", () => {
    expect(snapshotView(null)).toBe(EMPTY_INVENTORY_VIEW);
    expect(EMPTY_INVENTORY_VIEW.slots).toHaveLength(36);
  });
});

describe("totalArmorPoints", () => {
  const worn = (head?: string, chest?: string, legs?: string, feet?: string) => {
    const item = (id?: string) => (id ? { id, count: 1 } : null);
    return { head: item(head), chest: item(chest), legs: item(legs), feet: item(feet) };
  };
  it.each<[ReturnType<typeof worn>, number]>([
    [worn(undefined, "minecraft:diamond_chestplate"), 8],
    [worn("minecraft:diamond_chestplate"), 0],
    [worn("minecraft:turtle_helmet"), 2],
    [worn(undefined, "minecraft:turtle_helmet"), 0],
    [worn("other:iron_helmet"), 0],
    [worn("minecraft:wooden_helmet"), 0],
    [worn(" Minecraft:IRON_HELMET "), 2],
    [worn("minecraft:leather_helmet", "minecraft:copper_chestplate", "minecraft:chainmail_leggings", "minecraft:netherite_boots"), 1 + 4 + 4 + 3],
    [worn("minecraft:golden_helmet", "minecraft:iron_chestplate", "minecraft:diamond_leggings", "minecraft:golden_boots"), 2 + 6 + 6 + 1],
  ])("%j counts %d", (armor, points) => {
    expect(totalArmorPoints(armor)).toBe(points);
  });
});

describe("selection", () => {
  const view = snapshotView(snap({ heldSlot: 2, inventory: [entry(5, "STONE"), entry(20, "DIRT")], offHand: { type: "SHIELD", amount: 1 } }));
  it.each<[string, string]>([
    ["off", "보조 손"],
    ["chest", "몸"],
    ["toString", ""],
    ["slot:2", "주 손"],
    ["slot:0", "핫바 1"],
    ["slot:8", "핫바 9"],
    ["slot:9", "가방"],
  ])("slotLabel(%s) = %s", (key, label) => {
    expect(slotLabel(view, key)).toBe(label);
  });

  it.each<[Partial<Snapshot>, string | null, number]>([
    // held slot empty: the first filled slot; the tab stop is the held slot's position
    [{ heldSlot: 2, inventory: [entry(5, "STONE"), entry(20, "DIRT")] }, "slot:5", 29],
    [{ heldSlot: 5, inventory: [entry(5, "STONE"), entry(20, "DIRT")] }, "slot:5", 32],
    [{ heldSlot: null, inventory: [entry(20, "DIRT")] }, "slot:20", 0],
    [{ heldSlot: null, inventory: [] }, null, 0],
  ])("%j: default key %s, tab stop %d without a choice", (over, key, stop) => {
    const v = snapshotView(snap(over));
    expect(defaultKey(v)).toBe(key);
    expect(tabStopPosition(v, null)).toBe(stop);
  });

  it("puts the tab stop on the chosen slot, not on an armour part", () => {
    expect(tabStopPosition(view, "slot:0")).toBe(27);
    expect(tabStopPosition(view, "slot:35")).toBe(26);
    expect(tabStopPosition(view, "head")).toBe(29);
  });
});

describe("gridMove", () => {
  it.each<[number, string, number | null]>([
    [0, "ArrowLeft", 0],
    [0, "ArrowUp", 0],
    [0, "ArrowRight", 1],
    [8, "ArrowRight", 8],
    [9, "ArrowLeft", 9],
    [4, "ArrowDown", 13],
    [31, "ArrowDown", 31],
    [31, "ArrowUp", 22],
    [22, "Home", 18],
    [22, "End", 26],
    [22, "Enter", null],
    [22, "PageDown", null],
  ])("%d %s → %j", (from, key, to) => {
    expect(gridMove(from, key)).toBe(to);
  });
});

describe("the sale", () => {
  const prices = [
    { material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25 },
    { material: "IRON_INGOT", label: "철 주괴", pointsPerUnit: 2 },
    { material: "LEGACY_X", label: "옛 물건", pointsPerUnit: 1 },
  ];
  it("counts plain items of slots 0-35 of the exact material, whole amounts, negatives as 0", () => {
    const s = snap({
      inventory: [
        entry(0, "DIAMOND", 3, { plain: true }),
        entry(10, "DIAMOND", 2.7, { plain: true }),
        entry(11, "DIAMOND", -4, { plain: true }),
        entry(12, "DIAMOND", 5, { plain: false }),
        entry(13, "DIAMOND", 5),
        entry(36, "DIAMOND", 5, { plain: true }),
        entry(14, "diamond", 5, { plain: true }),
        entry(15, "IRON_INGOT", 64, { plain: true }),
      ],
    });
    expect(sellLines(prices, s).map((l) => [l.material, l.available, l.icon?.id ?? null])).toEqual([
      ["DIAMOND", 5, "minecraft:diamond"],
      ["IRON_INGOT", 64, "minecraft:iron_ingot"],
      ["LEGACY_X", 0, null],
    ]);
    expect(sellLines(prices, null).map((l) => l.available)).toEqual([0, 0, 0]);
  });

  it.each<[object, string]>([
    [{ lines: [{ label: "다이아몬드", amount: 3 }], totalPoints: 75 }, "판매 완료 · 다이아몬드 3개 · 75P"],
    [
      { lines: [{ label: "철 주괴", amount: 1200 }, { label: "금", amount: 1 }], totalPoints: 12500 },
      "판매 완료 · 철 주괴 1,200개 · 금 1개 · 12,500P",
    ],
  ])("answer %j reads %s", (answer, text) => {
    expect(sellResultText(answer as never)).toBe(text);
  });

  it.each<[string, number]>([
    ["1a2", 12],
    ["", 0],
    ["abc", 0],
    ["007", 7],
  ])("typing %j gives %d", (typed, n) => {
    expect(typedAmount(typed)).toBe(n);
  });

  it("counts from the online server's snapshot, the shown one without an online server, none for an unknown server", () => {
    const a = snap({ serverId: "a" });
    const b = snap({ serverId: "b" });
    expect(saleSnapshot([a, b], a, "b")).toBe(b);
    expect(saleSnapshot([a, b], a, null)).toBe(a);
    expect(saleSnapshot([a, b], a, undefined)).toBe(a);
    expect(saleSnapshot([a, b], a, "c")).toBe(null);
  });
});
