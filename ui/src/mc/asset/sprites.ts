// The game's GUI sprites (textures/gui/sprites/<id>.png) with the scaling of their .mcmeta, and the CSS
// that draws them at the kit's GUI scale.
import { assetUrl, cssUrl, jarPath, loadAssetJson, loadGameTexture, pageCache } from "./assetClient";

export type GuiScaling =
  | { type: "stretch" }
  | { type: "tile"; width: number; height: number }
  | {
      type: "nine_slice";
      width: number;
      height: number;
      border: { left: number; top: number; right: number; bottom: number };
      stretchInner: boolean;
    };

export interface GuiSprite {
  url: string;
  naturalWidth: number;
  naturalHeight: number;
  scaling: GuiScaling;
}

/** The CSS length of n GUI pixels. */
export function guiLength(n: number): string {
  return `calc(var(--gui) * ${n})`;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const positive = (v: unknown): v is number => Number.isInteger(v) && (v as number) > 0;
const nonNegative = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;

/** The scaling that a sprite's parsed .mcmeta declares; anything unreadable stretches. */
export function parseGuiScaling(meta: unknown): GuiScaling {
  const stretch: GuiScaling = { type: "stretch" };
  if (!isObject(meta) || !isObject(meta.gui) || !isObject(meta.gui.scaling)) return stretch;
  const s = meta.gui.scaling;
  const type = typeof s.type === "string" ? s.type.replace(/^minecraft:/, "") : "";
  if (type === "tile") {
    return positive(s.width) && positive(s.height) ? { type: "tile", width: s.width, height: s.height } : stretch;
  }
  if (type !== "nine_slice" || !positive(s.width) || !positive(s.height)) return stretch;
  let border: { left: number; top: number; right: number; bottom: number };
  if (nonNegative(s.border)) {
    border = { left: s.border, top: s.border, right: s.border, bottom: s.border };
  } else if (
    isObject(s.border) &&
    nonNegative(s.border.left) &&
    nonNegative(s.border.top) &&
    nonNegative(s.border.right) &&
    nonNegative(s.border.bottom)
  ) {
    border = { left: s.border.left, top: s.border.top, right: s.border.right, bottom: s.border.bottom };
  } else {
    return stretch;
  }
  return { type: "nine_slice", width: s.width, height: s.height, border, stretchInner: s.stretch_inner === true };
}

const sprites = pageCache<Promise<GuiSprite | null>>();

/** A GUI sprite by id ("container/slot", "hud/heart/full"), or null when its image cannot be read. */
export function loadGuiSprite(id: string): Promise<GuiSprite | null> {
  let known = sprites.get(id);
  if (!known) {
    const relative = `textures/gui/sprites/${id}.png`;
    known = loadGameTexture(relative).then(async (texture) => {
      if (!texture) return null;
      const path = jarPath(`assets/minecraft/${relative}.mcmeta`);
      const meta = assetUrl(path) ? await loadAssetJson(path).catch(() => null) : null;
      return {
        url: texture.url,
        naturalWidth: texture.naturalWidth,
        naturalHeight: texture.naturalHeight,
        scaling: parseGuiScaling(meta),
      };
    });
    sprites.set(id, known);
  }
  return known;
}

/** Loads several sprites together: all of them, or null when any is missing. */
export async function loadGuiSpriteSet<K extends string>(ids: Record<K, string>): Promise<Record<K, GuiSprite> | null> {
  const keys = Object.keys(ids) as K[];
  const loaded = await Promise.all(keys.map((k) => loadGuiSprite(ids[k])));
  if (loaded.some((s) => !s)) return null;
  return Object.fromEntries(keys.map((k, i) => [k, loaded[i]])) as Record<K, GuiSprite>;
}

/** A nine-slice sprite as a CSS border image (drawn on a pseudo-element with a solid border of `width`). */
export function nineSliceBorderImage(sprite: GuiSprite): { image: string; width: string } {
  const s = sprite.scaling;
  if (s.type !== "nine_slice") throw new Error("not a nine-slice sprite");
  const sx = sprite.naturalWidth / s.width;
  const sy = sprite.naturalHeight / s.height;
  const { top, right, bottom, left } = s.border;
  const width = [top, right, bottom, left].map(guiLength).join(" ");
  const slice = `${top * sy} ${right * sx} ${bottom * sy} ${left * sx}`;
  const repeat = s.stretchInner ? "stretch" : "repeat";
  return { image: `${cssUrl(sprite.url)} ${slice} fill / ${width} / 0 ${repeat}`, width };
}

/** A stretch or tile sprite as CSS background values. */
export function spriteBackground(sprite: GuiSprite): { image: string; size: string; repeat: string } {
  const image = cssUrl(sprite.url);
  if (sprite.scaling.type === "tile") {
    return { image, size: `${guiLength(sprite.scaling.width)} ${guiLength(sprite.scaling.height)}`, repeat: "repeat" };
  }
  return { image, size: "100% 100%", repeat: "no-repeat" };
}
