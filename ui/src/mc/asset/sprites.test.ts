import { describe, expect, it } from "vitest";
import { type GuiSprite, guiLength, nineSliceBorderImage, parseGuiScaling, spriteBackground } from "./sprites";

const meta = (scaling: unknown) => ({ gui: { scaling } });

describe("parseGuiScaling", () => {
  it.each<[string, unknown, unknown]>([
    ["no metadata", null, { type: "stretch" }],
    ["no gui object", { animation: {} }, { type: "stretch" }],
    ["a tile", meta({ type: "tile", width: 16, height: 8 }), { type: "tile", width: 16, height: 8 }],
    ["a tile of width 0", meta({ type: "tile", width: 0, height: 8 }), { type: "stretch" }],
    ["a tile of fractional height", meta({ type: "tile", width: 4, height: 1.5 }), { type: "stretch" }],
    [
      "a prefixed nine-slice with one border",
      meta({ type: "minecraft:nine_slice", width: 200, height: 20, border: 4 }),
      { type: "nine_slice", width: 200, height: 20, border: { left: 4, top: 4, right: 4, bottom: 4 }, stretchInner: false },
    ],
    [
      "four sides and a real stretch_inner",
      meta({ type: "nine_slice", width: 8, height: 8, border: { left: 1, top: 2, right: 3, bottom: 0 }, stretch_inner: true }),
      { type: "nine_slice", width: 8, height: 8, border: { left: 1, top: 2, right: 3, bottom: 0 }, stretchInner: true },
    ],
    ["a side missing", meta({ type: "nine_slice", width: 8, height: 8, border: { left: 1, top: 1, right: 1 } }), { type: "stretch" }],
    ["a negative border", meta({ type: "nine_slice", width: 8, height: 8, border: -1 }), { type: "stretch" }],
    [
      "stretch_inner as a string",
      meta({ type: "nine_slice", width: 8, height: 8, border: 2, stretch_inner: "true" }),
      { type: "nine_slice", width: 8, height: 8, border: { left: 2, top: 2, right: 2, bottom: 2 }, stretchInner: false },
    ],
    ["an unknown type", meta({ type: "minecraft:wobble", width: 8, height: 8 }), { type: "stretch" }],
    ["a type that is not a string", meta({ type: 3 }), { type: "stretch" }],
  ])("%s", (_name, input, want) => {
    expect(parseGuiScaling(input)).toEqual(want);
  });
});

describe("sprite CSS", () => {
  const url = "quorvane-asset://localhost/jar/assets/minecraft/textures/gui/sprites/widget/button.png";
  it("a nine-slice keeps its texel proportions: the slice in texels, the widths in GUI pixels", () => {
    const sprite: GuiSprite = {
      url,
      naturalWidth: 400,
      naturalHeight: 40,
      scaling: { type: "nine_slice", width: 200, height: 20, border: { left: 3, top: 2, right: 3, bottom: 3 }, stretchInner: false },
    };
    const w = `${guiLength(2)} ${guiLength(3)} ${guiLength(3)} ${guiLength(3)}`;
    expect(nineSliceBorderImage(sprite)).toEqual({ image: `url("${url}") 4 6 6 6 fill / ${w} / 0 repeat`, width: w });
    sprite.scaling = { ...sprite.scaling, stretchInner: true } as GuiSprite["scaling"];
    expect(nineSliceBorderImage(sprite).image.endsWith("/ 0 stretch")).toBe(true);
  });
  it("tile and stretch backgrounds", () => {
    expect(spriteBackground({ url, naturalWidth: 16, naturalHeight: 16, scaling: { type: "tile", width: 8, height: 4 } })).toEqual({
      image: `url("${url}")`,
      size: "calc(var(--gui) * 8) calc(var(--gui) * 4)",
      repeat: "repeat",
    });
    expect(spriteBackground({ url, naturalWidth: 16, naturalHeight: 16, scaling: { type: "stretch" } })).toEqual({
      image: `url("${url}")`,
      size: "100% 100%",
      repeat: "no-repeat",
    });
  });
});
