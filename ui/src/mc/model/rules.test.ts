// Armour composition rules and held-item placement, as tables.
import * as THREE from "three";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearPageCaches } from "../asset/assetClient";
import { installFakeScheme } from "../testing/fakeScheme";
import { HeldItems, type SkinParts } from "./layers3d";
import {
  FifoCache,
  alphaMask,
  applyPalette,
  armorSlotKey,
  composedKey,
  boxUvs,
  equipmentAssetId,
  equipmentLayers,
  glintUvMatrix,
  layerTypeOf,
  paletteMap,
  tintPixels,
  trimPaletteLayouts,
} from "./armorRules";
import {
  GENERATED_THIRD_PERSON,
  extrudeSprite,
  firstItemModel,
  heldItemMatrix,
  heldKey,
  layer0Texture,
  pickDisplay,
  transformPoint,
} from "./heldRules";

describe("armour", () => {
  it.each([
    ["minecraft:golden_helmet", "gold"],
    ["TURTLE_HELMET", "turtle_scute"],
    ["minecraft:leather_leggings", "leather"],
    ["minecraft:copper_boots", "copper"],
    ["minecraft:elytra", null],
    ["mymod:iron_helmet", null],
    ["minecraft:iron_sword", null],
  ])("%s wears %j", (id, want) => expect(equipmentAssetId(id)).toBe(want));

  it("leggings use their own layer type", () => {
    expect((["head", "chest", "legs", "feet"] as const).map(layerTypeOf)).toEqual(["humanoid", "humanoid", "humanoid_leggings", "humanoid"]);
  });

  const leather = (undyed?: number) => ({
    layers: {
      humanoid: [
        { texture: "minecraft:leather", dyeable: undyed === undefined ? {} : { color_when_undyed: undyed } },
        { texture: "minecraft:leather_overlay" },
        { texture: "othermod:x" },
      ],
    },
  });
  it.each<[string, unknown, number | undefined, (number | null)[]]>([
    ["undyed uses the definition's colour", leather(0x123456), undefined, [0x123456, null]],
    ["undyed without one uses the default", leather(), undefined, [0xa06540, null]],
    ["a dye wins, cut to 24 bits", leather(0x123456), 0x1ff0000, [0xff0000, null]],
  ])("%s", (_n, def, dye, tints) => {
    const layers = equipmentLayers(def, "humanoid", dye);
    expect(layers.map((l) => l.tint)).toEqual(tints);
    expect(layers[0].texture).toBe("textures/entity/equipment/humanoid/leather.png");
    expect(equipmentLayers(def, "humanoid_leggings")).toEqual([]);
  });

  it("a red dye zeroes green and blue; the alpha mask copies alpha", () => {
    const px = new Uint8ClampedArray([200, 100, 50, 128]);
    tintPixels(px, 0xff0000);
    expect([...px]).toEqual([200, 0, 0, 128]);
    expect([...alphaMask(px)]).toEqual([128, 128, 128, 255]);
  });

  it("palette layouts: an override first, the darker palette only on matching armour", () => {
    const def = { trim_overrides: [{ palette: "minecraft:trim/iron_darker", when: { material: ["IRON"] } }] };
    expect(trimPaletteLayouts({ material: "minecraft:iron", pattern: "coast" }, "iron", def, "trim_base")).toEqual([
      { key: "textures/palettes/trim_base.png", values: ["textures/palettes/trim/iron_darker.png", "textures/palettes/trim/iron.png"] },
      {
        key: "textures/trims/color_palettes/trim_palette.png",
        values: ["textures/trims/color_palettes/iron_darker.png", "textures/trims/color_palettes/iron.png"],
      },
    ]);
    const onDiamond = trimPaletteLayouts({ material: "iron", pattern: "coast" }, "diamond", {}, "other:base");
    expect(onDiamond).toEqual([{ key: "textures/trims/color_palettes/trim_palette.png", values: ["textures/trims/color_palettes/iron.png"] }]);
  });

  it("a palette maps key colours and scales alpha; mismatched sizes give none", () => {
    const map = paletteMap(new Uint8ClampedArray([10, 20, 30, 255, 1, 1, 1, 0]), new Uint8ClampedArray([200, 0, 0, 128, 9, 9, 9, 255]))!;
    const px = new Uint8ClampedArray([10, 20, 30, 255, 1, 1, 1, 255, 10, 20, 30, 0]);
    applyPalette(px, map);
    expect([...px]).toEqual([200, 0, 0, 128, 1, 1, 1, 255, 10, 20, 30, 0]);
    expect(paletteMap(new Uint8ClampedArray(8), new Uint8ClampedArray(4))).toBeNull();
  });

  it("box UVs: faces +x −x +y −y +z −z, the bottom flipped", () => {
    const [px, nx, py, ny, pz, nz] = boxUvs(0, 0, 8, 8, 8, 64, 32);
    expect(px[0]).toEqual([16 / 64, 1 - 8 / 32]); // left face starts at u+d+w
    expect(nx[0]).toEqual([0, 1 - 8 / 32]);
    expect(py).toEqual([[8 / 64, 1], [16 / 64, 1], [8 / 64, 0.75], [16 / 64, 0.75]]);
    expect(ny).toEqual([[16 / 64, 0.75], [24 / 64, 0.75], [16 / 64, 1], [24 / 64, 1]]);
    expect(pz[3]).toEqual([16 / 64, 1 - 16 / 32]);
    expect(nz[0]).toEqual([24 / 64, 1 - 8 / 32]);
  });

  it("the glint moves, except with reduced motion", () => {
    const still = glintUvMatrix(5000, true);
    expect(still[2]).toBeCloseTo(0);
    expect(still[5]).toBeCloseTo(0);
    const moving = glintUvMatrix(5000, false);
    expect(moving[2]).toBeCloseTo(-20000 / 110000);
    expect(moving[5]).toBeCloseTo(20000 / 30000);
    expect(moving[0]).toBeCloseTo(Math.cos(Math.PI / 18) * 0.16);
  });

  it("slot keys change with enchantment; composed pieces drop the oldest inserted", () => {
    const item = { id: "minecraft:iron_chestplate", count: 1 };
    expect(armorSlotKey(item)).toBe("iron|||0");
    expect(armorSlotKey({ ...item, enchantments: [{ id: "protection", level: 1 }] })).toBe("iron|||1");
    expect(armorSlotKey({ id: "minecraft:elytra", count: 1 })).toBe("");
    // a trim without a text material and pattern is no trim
    for (const trim of [{}, { material: "gold", pattern: null }, null]) {
      expect(armorSlotKey({ ...item, trim: trim as never })).toBe("iron|||0");
      expect(composedKey("iron", "humanoid", { ...item, trim: trim as never })).toBe("iron|humanoid||");
    }
    const cache = new FifoCache<number>(48);
    for (let i = 0; i < 48; i++) cache.set(`k${i}`, i);
    cache.get("k0");
    cache.set("k48", 48);
    expect([cache.has("k0"), cache.has("k1"), cache.has("k48")]).toEqual([false, true, true]);
  });
});

describe("held items", () => {
  it.each<[unknown, string | null]>([
    [{ model: { type: "minecraft:model", model: "minecraft:item/bow" } }, "minecraft:item/bow"],
    [{ model: { type: "condition", on_true: { type: "select", cases: [{ model: { type: "model", model: "a" } }] }, on_false: { type: "model", model: "b" } } }, "b"],
    [{ model: { type: "special", base: "x" } }, null],
    [null, null],
  ])("first model of %j is %j", (def, want) => expect(firstItemModel(def)).toBe(want));

  const sword = { parent: "item/handheld", textures: { layer0: "minecraft:item/diamond_sword" } };
  const handheld = { parent: "item/generated", display: { thirdperson_righthand: { rotation: [0, -90, 55], translation: [0, 4, 0.5], scale: [0.85, 0.85, 0.85] } } };
  it("display transforms: the chain's right hand, mirrored for the off hand; none gives the generated one", () => {
    expect(pickDisplay([sword, handheld], "main")?.translation).toEqual([0, 4, 0.5]);
    expect(pickDisplay([sword, handheld], "off")?.rotation).toEqual([0, -90, 55]);
    expect(pickDisplay([sword, { display: { thirdperson_righthand: { scale: [1, 2] } } }], "main")).toEqual({
      rotation: [0, 0, 0],
      translation: [0, 0, 0],
      scale: [1, 1, 1],
    });
    expect(pickDisplay([sword], "main")).toBeNull();
    expect(layer0Texture([sword, handheld])).toBe("textures/item/diamond_sword.png");
    expect(layer0Texture([{ textures: { layer0: "#all" } }])).toBeNull();
    expect(layer0Texture([{ parent: "block/cube_all", textures: { all: "block/stone" } }])).toBeNull();
  });

  it("the off hand mirrors the main hand across the arm's x axis; slim arms shift half a pixel", () => {
    const t = pickDisplay([handheld], "main")!;
    const centreMain = transformPoint(heldItemMatrix(t, "main", false), [8, 8, 8]);
    const centreOff = transformPoint(heldItemMatrix(t, "off", false), [8, 8, 8]);
    expect(centreOff[0]).toBeCloseTo(-centreMain[0]);
    expect(centreOff[1]).toBeCloseTo(centreMain[1]);
    expect(centreOff[2]).toBeCloseTo(centreMain[2]);
    const slim = transformPoint(heldItemMatrix(t, "main", true), [8, 8, 8]);
    expect(slim[0] - centreMain[0]).toBeCloseTo(0.5);
    const slimOff = transformPoint(heldItemMatrix(t, "off", true), [8, 8, 8]);
    expect(slimOff[0] - centreOff[0]).toBeCloseTo(-0.5);
    // The generated transform puts the item's centre 9 pixels down the arm and 5 in front of it.
    const g = transformPoint(heldItemMatrix(GENERATED_THIRD_PERSON, "main", false), [8, 8, 8]);
    expect(g.map((n) => Math.round(n * 1000) / 1000 + 0)).toEqual([-1, -9, 5]);
  });

  it("extrusion: one texel gives two faces and four sides; an animated strip uses its first frame", () => {
    const one = new Uint8ClampedArray(16 * 16 * 4);
    one[3] = 255;
    const mesh = extrudeSprite({ data: one, width: 16, height: 16 });
    expect(mesh.indices.length / 6).toBe(6);
    const strip = new Uint8ClampedArray(16 * 32 * 4);
    strip[(20 * 16 + 4) * 4 + 3] = 255; // only in the second frame
    const first = extrudeSprite({ data: strip, width: 16, height: 32 });
    expect(first.indices.length / 6).toBe(2);
    expect([first.uvs[1], first.uvs[5]]).toEqual([0.5, 1]);
  });

  it("triangles face their quads' normals", () => {
    const px = new Uint8ClampedArray(4 * 4 * 4).fill(255);
    const { positions: p, normals: n, indices } = extrudeSprite({ data: px, width: 4, height: 4 });
    for (let i = 0; i < indices.length; i += 3) {
      const [a, b, c] = [indices[i], indices[i + 1], indices[i + 2]].map((k) => [p[k * 3], p[k * 3 + 1], p[k * 3 + 2]]);
      const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
      const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
      const g = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
      const k = indices[i];
      expect(g[0] * n[k * 3] + g[1] * n[k * 3 + 1] + g[2] * n[k * 3 + 2]).toBeGreaterThan(0);
    }
    expect(heldKey({ id: "Minecraft:Bow", enchantments: [{}] }, true)).toBe("minecraft:bow|1|1");
  });
});

describe("held items of another namespace", () => {
  let scheme: ReturnType<typeof installFakeScheme>;
  beforeEach(() => {
    clearPageCaches();
    scheme = installFakeScheme(new Map([["jar/assets/minecraft/textures/item/stick.png", [16, 16]]]));
  });
  afterEach(() => scheme.remove());

  it.each([
    ["minecraft:stick", ["jar/assets/minecraft/textures/item/stick.png"]],
    ["othermod:stick", []],
  ])("%s in a hand asks for the textures %j", async (id, textures) => {
    const parts = Object.fromEntries(["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"].map((p) => [p, new THREE.Object3D()]));
    const held = new HeldItems(parts as SkinParts, { reduced: true });
    held.update({ id, count: 1 }, null);
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    expect(scheme.imageLoads).toEqual(textures);
    expect(parts.rightArm.children).toHaveLength(0);
  });
});
