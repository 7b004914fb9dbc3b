// Pure rules of the armour layer: which equipment an item wears, its layers and tints, the trim palettes,
// the pixel operations that compose the texture, the box UVs and the glint's moving UV matrix.
import { type McItem, itemTrim } from "../text/item";

export const ARMOR_SLOTS = ["head", "chest", "legs", "feet"] as const;
export type ArmorSlot = (typeof ARMOR_SLOTS)[number];
export type ArmorSet = Partial<Record<ArmorSlot, McItem | null>>;
export type LayerType = "humanoid" | "humanoid_leggings";
export type SkinPartName = "head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";

export const DEFAULT_DYE_COLOR = 0xa06540;
export const ARMOR_TEXTURE_SIZE = { width: 64, height: 32 };

export interface ArmorBox {
  part: SkinPartName;
  size: [number, number, number];
  uv: [number, number];
  inflate: number;
  offset: [number, number, number];
  mirrored: boolean;
}

const box = (part: SkinPartName, size: ArmorBox["size"], uv: ArmorBox["uv"], inflate: number, offset: ArmorBox["offset"], mirrored = false): ArmorBox => ({
  part,
  size,
  uv,
  inflate,
  offset,
  mirrored,
});

export const ARMOR_BOXES: Record<ArmorSlot, ArmorBox[]> = {
  head: [box("head", [8, 8, 8], [0, 0], 1, [0, 4, 0]), box("head", [8, 8, 8], [32, 0], 1.5, [0, 4, 0])],
  chest: [
    box("body", [8, 12, 4], [16, 16], 1, [0, 0, 0]),
    box("rightArm", [4, 12, 4], [40, 16], 1, [-1, -4, 0]),
    box("leftArm", [4, 12, 4], [40, 16], 1, [1, -4, 0], true),
  ],
  legs: [
    box("body", [8, 12, 4], [16, 16], 0.5, [0, 0, 0]),
    box("rightLeg", [4, 12, 4], [0, 16], 0.5, [0, -6, 0]),
    box("leftLeg", [4, 12, 4], [0, 16], 0.5, [0, -6, 0], true),
  ],
  feet: [box("rightLeg", [4, 12, 4], [0, 16], 1, [0, -6, 0]), box("leftLeg", [4, 12, 4], [0, 16], 1, [0, -6, 0], true)],
};

const MATERIALS = new Set(["leather", "chainmail", "iron", "golden", "diamond", "netherite", "copper"]);
const PIECES = new Set(["helmet", "chestplate", "leggings", "boots"]);

const split = (id: string): [string, string] => {
  const lower = id.trim().toLowerCase();
  const colon = lower.indexOf(":");
  return colon < 0 ? ["minecraft", lower] : [colon === 0 ? "minecraft" : lower.slice(0, colon), lower.slice(colon + 1)];
};
const namespaced = (id: string) => split(id).join(":");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The equipment asset an item wears, or null for an item that is no vanilla armour. */
export function equipmentAssetId(itemId: string): string | null {
  const [ns, path] = split(itemId);
  if (ns !== "minecraft") return null;
  if (path === "turtle_helmet") return "turtle_scute";
  const cut = path.lastIndexOf("_");
  if (cut < 0) return null;
  const material = path.slice(0, cut);
  if (!MATERIALS.has(material) || !PIECES.has(path.slice(cut + 1))) return null;
  return material === "golden" ? "gold" : material;
}

export function layerTypeOf(slot: ArmorSlot): LayerType {
  return slot === "legs" ? "humanoid_leggings" : "humanoid";
}

export interface ArmorLayerSpec {
  texture: string;
  tint: number | null;
}

/** The layers an equipment definition draws for a layer type, with the tint of each. */
export function equipmentLayers(definition: unknown, layerType: LayerType, dye?: number): ArmorLayerSpec[] {
  const list = isObject(definition) && isObject(definition.layers) ? definition.layers[layerType] : undefined;
  if (!Array.isArray(list)) return [];
  const out: ArmorLayerSpec[] = [];
  for (const layer of list) {
    if (!isObject(layer) || typeof layer.texture !== "string") continue;
    const [ns, path] = split(layer.texture);
    if (ns !== "minecraft") continue;
    let tint: number | null = null;
    if (isObject(layer.dyeable)) {
      const undyed = layer.dyeable.color_when_undyed;
      tint = (dye ?? (typeof undyed === "number" ? undyed : DEFAULT_DYE_COLOR)) & 0xffffff;
    }
    out.push({ texture: `textures/entity/equipment/${layerType}/${path}.png`, tint });
  }
  return out;
}

/** Cache key of a composed piece: asset, layer type, dye, trim. */
export function composedKey(assetId: string, layerType: LayerType, item: McItem): string {
  const t = itemTrim(item);
  const trim = t ? `${t.material.toLowerCase()}/${t.pattern.toLowerCase()}` : "";
  return [assetId, layerType, item.dyedColor ?? "", trim].join("|");
}

/** Key of a slot in the armour layer; empty for an empty slot or an item that is no armour. */
export function armorSlotKey(item: McItem | null | undefined): string {
  const asset = item ? equipmentAssetId(item.id) : null;
  if (!item || !asset) return "";
  const t = itemTrim(item);
  const trim = t ? `${t.material}/${t.pattern}` : "";
  return [asset, item.dyedColor ?? "", trim, (item.enchantments?.length ?? 0) > 0 ? "1" : "0"].join("|");
}

/** The trim pattern's texture path for a layer type, or null for a trim outside the vanilla namespace. */
export function trimPatternPath(trim: { material: string; pattern: string }, layerType: LayerType): string | null {
  const [mns] = split(trim.material);
  const [pns, path] = split(trim.pattern);
  if (mns !== "minecraft" || pns !== "minecraft") return null;
  return `textures/trims/entity/${layerType}/${path}.png`;
}

export function basePaletteOf(meta: unknown): string {
  const palette = isObject(meta) && isObject(meta.palette) ? meta.palette.base_palette : undefined;
  return typeof palette === "string" && palette !== "" ? palette : "trim_base";
}

export interface PaletteLayout {
  key: string;
  values: string[];
}

/** The palette layouts to try for a trim, in order. */
export function trimPaletteLayouts(
  trim: { material: string; pattern: string },
  assetId: string,
  definition: unknown,
  basePalette: string,
): PaletteLayout[] {
  const material = namespaced(trim.material);
  const materialPath = split(material)[1];
  const layouts: PaletteLayout[] = [];
  const [bns, bpath] = split(basePalette);
  if (bns === "minecraft" && bpath) {
    const values: string[] = [];
    const overrides = isObject(definition) && Array.isArray(definition.trim_overrides) ? definition.trim_overrides : [];
    const override = overrides.find((o) => {
      if (!isObject(o) || typeof o.palette !== "string" || !isObject(o.when)) return false;
      const named = o.when.material;
      const list = Array.isArray(named) ? named : [named];
      return list.some((m) => typeof m === "string" && namespaced(m) === material);
    }) as { palette: string } | undefined;
    if (override) values.push(`textures/palettes/${split(override.palette)[1]}.png`);
    values.push(`textures/palettes/trim/${materialPath}.png`);
    layouts.push({ key: `textures/palettes/${bpath}.png`, values });
  }
  const colour = "textures/trims/color_palettes/";
  layouts.push({
    key: colour + "trim_palette.png",
    values: [...(assetId === materialPath ? [`${colour}${materialPath}_darker.png`] : []), `${colour}${materialPath}.png`],
  });
  return layouts;
}

/** Multiplies every texel's colour by a 0xRRGGBB tint, in place. */
export function tintPixels(px: Uint8ClampedArray, tint: number): void {
  const r = (tint >> 16) & 255;
  const g = (tint >> 8) & 255;
  const b = tint & 255;
  for (let i = 0; i < px.length; i += 4) {
    px[i] = Math.floor((px[i] * r) / 255);
    px[i + 1] = Math.floor((px[i + 1] * g) / 255);
    px[i + 2] = Math.floor((px[i + 2] * b) / 255);
  }
}

export function alphaMask(px: Uint8ClampedArray): Uint8ClampedArray {
  const out = new Uint8ClampedArray(px.length);
  for (let i = 0; i < px.length; i += 4) {
    out[i] = out[i + 1] = out[i + 2] = px[i + 3];
    out[i + 3] = 255;
  }
  return out;
}

/** Key palette colour → value texel [r, g, b, a]; null when the palettes differ in size. */
export function paletteMap(keys: Uint8ClampedArray, values: Uint8ClampedArray): Map<number, [number, number, number, number]> | null {
  if (keys.length !== values.length || keys.length % 4 !== 0) return null;
  const map = new Map<number, [number, number, number, number]>();
  for (let i = 0; i < keys.length; i += 4) {
    if (keys[i + 3] === 0) continue;
    map.set((keys[i] << 16) | (keys[i + 1] << 8) | keys[i + 2], [values[i], values[i + 1], values[i + 2], values[i + 3]]);
  }
  return map;
}

export function applyPalette(px: Uint8ClampedArray, map: Map<number, [number, number, number, number]>): void {
  for (let i = 0; i < px.length; i += 4) {
    if (px[i + 3] === 0) continue;
    const to = map.get((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
    if (!to) continue;
    px[i] = to[0];
    px[i + 1] = to[1];
    px[i + 2] = to[2];
    px[i + 3] = Math.floor((px[i + 3] * to[3]) / 255);
  }
}

type Corner = [number, number];
/** UVs of a box's faces in the order +x, −x, +y, −y, +z, −z; corners top-left, top-right, bottom-left, bottom-right. */
export function boxUvs(u: number, v: number, w: number, h: number, d: number, tw: number, th: number): Corner[][] {
  const uv = (x: number, y: number): Corner => [x / tw, 1 - y / th];
  const rect = (x0: number, y0: number, x1: number, y1: number) => [uv(x0, y0), uv(x1, y0), uv(x0, y1), uv(x1, y1)];
  const top = rect(u + d, v, u + d + w, v + d);
  const b = rect(u + d + w, v, u + d + 2 * w, v + d);
  const bottom = [b[2], b[3], b[0], b[1]];
  const right = rect(u, v + d, u + d, v + d + h);
  const front = rect(u + d, v + d, u + d + w, v + d + h);
  const left = rect(u + d + w, v + d, u + 2 * d + w, v + d + h);
  const back = rect(u + 2 * d + w, v + d, u + 2 * d + 2 * w, v + d + h);
  return [left, right, top, bottom, front, back];
}

/** Row-major 3 × 3 UV matrix of the glint at time t (ms); it stands still with reduced motion. */
export function glintUvMatrix(t: number, reduced: boolean): number[] {
  const e = reduced ? 0 : Math.floor(t * 0.5 * 8);
  const s = (e % 110000) / 110000;
  const r = (e % 30000) / 30000;
  const c = Math.cos(Math.PI / 18) * 0.16;
  const n = Math.sin(Math.PI / 18) * 0.16;
  return [c, -n, -s, n, c, r, 0, 0, 1];
}

/** A map that drops its oldest inserted entry beyond `limit`; reading does not refresh an entry. */
export class FifoCache<V> {
  private readonly entries = new Map<string, V>();
  constructor(readonly limit: number) {}
  get(key: string): V | undefined {
    return this.entries.get(key);
  }
  set(key: string, value: V): void {
    this.entries.set(key, value);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value as string);
  }
  has(key: string): boolean {
    return this.entries.has(key);
  }
  clear(): void {
    this.entries.clear();
  }
}
