// Item ids, icon keys, the durability bar, the atlas layout, the icon cache, and the slot widgets in jsdom.
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearPageCaches, jarPath, loadAssetJson } from "../asset/assetClient";
import { McGuiContext } from "../context/McGuiContext";
import type { McItem } from "../text/item";
import { EMPTY_LANGUAGE, createLanguage, type McLanguage } from "../text/language";
import { installFakeScheme, spritePath } from "../testing/fakeScheme";
import { McSlot } from "./McSlot";
import { renderFlatItem } from "./itemIcon";
import { planItemMesh } from "./itemModel3d";
import { loadModelChains } from "./itemModels";
import {
  LruCache,
  atlasLayout,
  durabilityBar,
  iconCacheKey,
  iconRequestOf,
  iconSize,
  itemIdFromGiveCommand,
  normalizeItemId,
} from "./itemRules";

describe("item ids", () => {
  it.each<[string | undefined, string | null]>([
    ["DIAMOND_SWORD", "minecraft:diamond_sword"],
    ["Minecraft:Stone", "minecraft:stone"],
    ["  create:wrench ", "create:wrench"],
    ["LEGACY_STONE", null],
    ["diamond sword", null],
    ["", null],
    [undefined, null],
    ["stone:", null],
  ])("%j → %j", (name, want) => expect(normalizeItemId(name)).toBe(want));

  it.each<[string, string | null]>([
    ["/give Steve minecraft:diamond_sword[enchantments={levels:{sharpness:5}}] 1", "minecraft:diamond_sword"],
    ["  minecraft:give @p DIAMOND 3", "minecraft:diamond"],
    ["give Steve stone{display:{}}", "minecraft:stone"],
    ["say give Steve stone", null],
    ["/give Steve", null],
  ])("%s → %j", (command, want) => expect(itemIdFromGiveCommand(command)).toBe(want));
});

describe("icon request and key", () => {
  it.each<[Partial<McItem>, boolean]>([
    [{ maxDamage: 250, damage: 249 }, true],
    [{ maxDamage: 250, damage: 250 }, true],
    [{ maxDamage: 250, damage: 248 }, false],
    [{ damage: 5 }, false],
  ])("%j broken: %s", (extra, broken) => {
    expect(iconRequestOf({ id: "elytra", count: 1, ...extra })?.broken).toBe(broken);
  });

  it("the key names id, dye, namespaced trim, broken state and scale", () => {
    const request = iconRequestOf({ id: "LEATHER_CHESTPLATE", count: 1, dyedColor: 0xff0000, trim: { material: "iron", pattern: "Minecraft:Coast" } })!;
    expect(iconCacheKey(request, 3)).toBe("minecraft:leather_chestplate|16711680|minecraft:iron/minecraft:coast|0|3");
    expect(iconCacheKey(iconRequestOf({ id: "stone", count: 64 })!, 2)).toBe("minecraft:stone|||0|2");
    expect(iconRequestOf({ id: "no such item", count: 1 })).toBeNull();
    for (const trim of [{}, { material: "gold", pattern: null }]) {
      expect(iconCacheKey(iconRequestOf({ id: "iron_boots", count: 1, trim: trim as never })!, 1)).toBe("minecraft:iron_boots|||0|1");
    }
    expect([iconSize(0.5), iconSize(2.4), iconSize(3)]).toEqual([16, 32, 48]);
  });

  it.each<[number, number, { width: number; color: string } | null]>([
    [250, 125, { width: 7, color: "hsl(60, 100%, 50%)" }],
    [250, 250, { width: 0, color: "hsl(0, 100%, 50%)" }],
    [250, 0, null],
    [0, 3, null],
  ])("bar of max %i damage %i", (maxDamage, damage, want) => {
    expect(durabilityBar({ id: "minecraft:bow", count: 1, maxDamage, damage })).toEqual(want);
  });
});

describe("atlas", () => {
  it("grows cells to the widest texture and places row by row", () => {
    const a = atlasLayout([{ id: "a", width: 16 }, { id: "b", width: 16 }, { id: "c", width: 32 }]);
    expect([a.grid, a.cell, a.size, a.pixelSize]).toEqual([2, 32, 64, 1 / 64]);
    expect(a.uv.get("c")).toEqual([0, 0.5, 0.5, 1]);
    expect(a.cells.get("b")).toEqual({ x: 32, y: 0 });
    const one = atlasLayout([{ id: "x", width: 8 }]);
    expect([one.grid, one.cell]).toEqual([1, 16]);
  });
});

describe("least recently used cache", () => {
  it("drops the oldest unused entry and moves a hit to the recent end", () => {
    const dropped: number[] = [];
    const cache = new LruCache<number>(256, (v) => dropped.push(v));
    for (let i = 0; i < 256; i++) cache.set(`k${i}`, i);
    cache.get("k0");
    cache.set("k256", 256);
    expect(dropped).toEqual([1]);
    expect(cache.has("k0")).toBe(true);
    expect(cache.size).toBe(256);
  });
});

// A small client: a cube block lit from the side, generated items lit from the front, an item whose
// definition switches on being broken, and a dyeable item with two layers.
const MODELS: Record<string, unknown> = {
  "items/stone": { model: { type: "minecraft:model", model: "minecraft:block/stone" } },
  "items/diamond": { model: { type: "model", model: "item/diamond" } },
  "items/elytra": {
    model: { type: "condition", property: "minecraft:broken", on_true: { type: "model", model: "item/broken_elytra" }, on_false: { type: "model", model: "item/elytra" } },
  },
  "items/leather_helmet": {
    model: { type: "model", model: "item/leather_helmet", tints: [{ type: "minecraft:dye", default: -6265536 }] },
  },
  "models/block/block": { gui_light: "side", display: { gui: { rotation: [30, 225, 0], scale: [0.625, 0.625, 0.625] } } },
  "models/block/cube": {
    parent: "block/block",
    elements: [{ from: [0, 0, 0], to: [16, 16, 16], faces: Object.fromEntries(["down", "up", "north", "south", "west", "east"].map((f) => [f, { texture: `#${f}` }])) }],
  },
  "models/block/cube_all": { parent: "block/cube", textures: Object.fromEntries(["particle", "down", "up", "north", "south", "west", "east"].map((f) => [f, "#all"])) },
  "models/block/stone": { parent: "minecraft:block/cube_all", textures: { all: "minecraft:block/stone" } },
  "models/item/generated": { parent: "builtin/generated", gui_light: "front" },
  "models/item/diamond": { parent: "item/generated", textures: { layer0: "item/diamond" } },
  "models/item/elytra": { parent: "item/generated", textures: { layer0: "item/elytra" } },
  "models/item/broken_elytra": { parent: "item/generated", textures: { layer0: "item/broken_elytra" } },
  "models/item/leather_helmet": { parent: "item/generated", textures: { layer0: "item/leather_helmet", layer1: "item/leather_helmet_overlay" } },
  "models/item/loop_a": { parent: "item/loop_b" },
  "models/item/loop_b": { parent: "minecraft:item/loop_a" },
};

describe("item models", () => {
  const files = new Map<string, unknown>();
  let scheme: ReturnType<typeof installFakeScheme>;
  beforeEach(() => {
    clearPageCaches();
    for (const [path, json] of Object.entries(MODELS)) files.set(`jar/assets/minecraft/${path}.json`, json);
    scheme = installFakeScheme(files);
  });
  afterEach(() => {
    scheme.remove();
    files.clear();
  });

  it.each<[string, Partial<McItem>, string[] | null, boolean?]>([
    ["a block through its parents, lit from the side", { id: "stone" }, ["minecraft:block/stone"], false],
    ["a generated item, lit from the front", { id: "diamond" }, ["minecraft:item/diamond"], true],
    ["whole elytra", { id: "elytra", maxDamage: 432, damage: 430 }, ["minecraft:item/elytra"], true],
    ["broken elytra", { id: "elytra", maxDamage: 432, damage: 431 }, ["minecraft:item/broken_elytra"], true],
    ["a dyed item's two layers", { id: "leather_helmet", dyedColor: 0x3366cc }, ["minecraft:item/leather_helmet", "minecraft:item/leather_helmet_overlay"], true],
    ["no definition", { id: "no_such_item" }, null],
  ])("%s", async (_, item, textures, front) => {
    const plan = await planItemMesh(iconRequestOf({ count: 1, ...item } as McItem)!);
    expect(plan && { textures: plan.textures, front: plan.front }).toEqual(textures && { textures, front });
  });

  it("leaves the shared parsed files as they were read: the model library works on its own copy", async () => {
    await planItemMesh(iconRequestOf({ id: "stone", count: 1 })!);
    expect(await loadAssetJson(jarPath("assets/minecraft/models/block/stone.json"))).toEqual(MODELS["models/block/stone"]);
    expect(await loadAssetJson(jarPath("assets/minecraft/models/block/cube_all.json"))).toEqual(MODELS["models/block/cube_all"]);
  });

  it.each([
    ["minecraft:diamond", ["jar/assets/minecraft/textures/item/diamond.png"]],
    ["othermod:diamond", []],
  ])("the flat icon of %s asks for the textures %j", async (id, textures) => {
    files.set("jar/assets/minecraft/textures/item/diamond.png", [16, 16]);
    await renderFlatItem(iconRequestOf({ id, count: 1 })!, 16);
    expect(scheme.imageLoads).toEqual(textures);
  });

  it("follows parents once per chain, stopping at a loop and at builtin models", async () => {
    const into = new Map<string, unknown>();
    const read = (path: string) => (scheme.fetches.push(path), Promise.resolve(files.get("jar/" + path) ?? null));
    await loadModelChains(["item/loop_a", "minecraft:item/diamond", "item/missing"], read, into);
    expect([...into.keys()].sort()).toEqual(["minecraft:item/diamond", "minecraft:item/generated", "minecraft:item/loop_a", "minecraft:item/loop_b"]);
    expect(scheme.fetches.filter((p) => p.includes("builtin"))).toEqual([]);
    expect(scheme.fetches.filter((p) => p.endsWith("loop_a.json"))).toHaveLength(1);
  });
});

describe("McSlot", () => {
  const files = new Map<string, unknown>();
  let scheme: ReturnType<typeof installFakeScheme>;
  beforeEach(() => {
    clearPageCaches();
    scheme = installFakeScheme(files);
  });
  afterEach(() => {
    scheme.remove();
    files.clear();
  });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  };
  const look = (material: "jar" | "approx", node: React.ReactNode, lang: McLanguage = EMPTY_LANGUAGE) => (
    <McGuiContext.Provider value={{ material, scale: 2, cssPerGuiPx: 2, lang }}>{node}</McGuiContext.Provider>
  );

  it("approximate look: count and bar without icon, the label names the item", async () => {
    const item: McItem = { id: "minecraft:diamond_sword", count: 64, maxDamage: 250, damage: 125 };
    const { container } = render(look("approx", <McSlot item={item} description="판매 중" />));
    await settle();
    const slot = container.querySelector("button")!;
    expect(slot.className).toBe("mc-slot mc-slot--approx mc-slot--hl-approx");
    expect(slot.getAttribute("aria-label")).toBe("Diamond Sword · 64개 · 판매 중");
    expect(slot.getAttribute("aria-pressed")).toBe("false");
    expect(slot.querySelector(".mc-item__icon")).toBeNull();
    expect(slot.querySelector(".mc-item__count")?.textContent).toBe("64");
    expect((slot.querySelector(".mc-item__bar-fill") as HTMLElement).style.getPropertyValue("--mc-bar-width")).toBe("7");
  });

  it("names a translated custom name with the dictionary, as the visible name reads", () => {
    const ko = createLanguage({ "item.minecraft.diamond": "다이아몬드" });
    const item: McItem = { id: "minecraft:stone", count: 2, customName: '{"translate":"item.minecraft.diamond"}' };
    const { container } = render(look("approx", <McSlot item={item} />, ko));
    expect(container.querySelector("button")!.getAttribute("aria-label")).toBe("다이아몬드 · 2개");
  });

  it("a count of 1 draws no number; an empty slot is named 빈 칸", () => {
    const { container } = render(look("approx", <><McSlot item={{ id: "stone", count: 1 }} /><McSlot item={null} selected /></>));
    const [one, empty] = container.querySelectorAll("button");
    expect(one.querySelector(".mc-item__count")).toBeNull();
    expect(empty.getAttribute("aria-label")).toBe("빈 칸");
    expect(empty.className).toContain("mc-slot--selected");
  });

  it("jar look: slot, 24-pixel highlights reaching 3 GUI pixels out, and the shield placeholder", async () => {
    files.set(spritePath("container/slot"), [18, 18]);
    files.set(spritePath("container/slot_highlight_back"), [24, 24]);
    files.set(spritePath("container/slot_highlight_front"), [24, 24]);
    files.set(spritePath("container/slot/shield"), [16, 16]);
    const { container } = render(look("jar", <McSlot item={null} placeholder="shield" held />));
    await settle();
    const slot = container.querySelector("button")!;
    expect(slot.className).toBe("mc-slot mc-slot--jar mc-slot--hl-jar mc-slot--held");
    expect(slot.style.getPropertyValue("--mc-slot-hl-front-inset")).toBe("calc(var(--gui) * -3)");
    expect(slot.style.getPropertyValue("--mc-slot-empty")).toContain("shield.png");
    expect([...slot.children].map((c) => c.className)).toEqual([
      "mc-slot__hl mc-slot__hl--back",
      "mc-slot__empty",
      "mc-slot__hl mc-slot__hl--front",
    ]);
  });
});
