// Player skins: finding the image (own file, earlier copy, the game's default, a built-in neutral one)
// and the flat 16 × 32 front view drawn where 3-D cannot run.
import { fetchSkin } from "../../core/ipc/client";
import { jarPath, loadAssetImage, pageCache } from "../asset/assetClient";

export type SkinVariant = "classic" | "slim";
export type SkinSource = HTMLImageElement | HTMLCanvasElement;

export interface LoadedSkin {
  source: SkinSource;
  variant: SkinVariant;
  origin: "skin" | "cache" | "default" | "neutral";
}

export const DEFAULT_SKINS: Record<SkinVariant, string> = {
  classic: "assets/minecraft/textures/entity/player/wide/steve.png",
  slim: "assets/minecraft/textures/entity/player/slim/alex.png",
};

const skinCache = pageCache<{ source: SkinSource; variant: SkinVariant }>();

/** The cache key of a player: the uuid in lower case without dashes, or "self" for the own skin. */
export function playerKey(uuid: string | null | undefined): string {
  return uuid ? uuid.toLowerCase().replace(/-/g, "") : "self";
}

type Box = { u: number; v: number; w: number; h: number; d: number; rgb: [number, number, number] };
const NEUTRAL_BOXES: Box[] = [
  { u: 0, v: 0, w: 8, h: 8, d: 8, rgb: [201, 196, 186] },
  { u: 16, v: 16, w: 8, h: 12, d: 4, rgb: [142, 138, 131] },
  { u: 40, v: 16, w: 4, h: 12, d: 4, rgb: [201, 196, 186] },
  { u: 32, v: 48, w: 4, h: 12, d: 4, rgb: [201, 196, 186] },
  { u: 0, v: 16, w: 4, h: 12, d: 4, rgb: [110, 106, 100] },
  { u: 16, v: 48, w: 4, h: 12, d: 4, rgb: [110, 106, 100] },
];

/** Face rectangles [x, y, w, h] of a box in the skin layout, with each face's shade. */
export function boxFaces({ u, v, w, h, d }: { u: number; v: number; w: number; h: number; d: number }) {
  return [
    { rect: [u + d, v, w, d], shade: 1.08 },
    { rect: [u + d + w, v, w, d], shade: 0.78 },
    { rect: [u, v + d, d, h], shade: 0.9 },
    { rect: [u + d, v + d, w, h], shade: 1.0 },
    { rect: [u + d + w, v + d, d, h], shade: 0.9 },
    { rect: [u + 2 * d + w, v + d, w, h], shade: 0.85 },
  ] as { rect: [number, number, number, number]; shade: number }[];
}

/** RGBA pixels of the built-in 64 × 64 neutral skin. */
export function neutralSkinPixels(): Uint8ClampedArray {
  const px = new Uint8ClampedArray(64 * 64 * 4);
  const put = (x: number, y: number, rgb: readonly number[]) => {
    const i = (y * 64 + x) * 4;
    px.set([rgb[0], rgb[1], rgb[2], 255], i);
  };
  for (const box of NEUTRAL_BOXES) {
    for (const { rect: [x0, y0, w, h], shade } of boxFaces(box)) {
      const rgb = box.rgb.map((c) => Math.min(255, Math.round(c * shade)));
      for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) put(x, y, rgb);
    }
  }
  put(10, 12, [74, 71, 68]);
  put(13, 12, [74, 71, 68]);
  return px;
}

function neutralSkin(): LoadedSkin {
  const canvas = document.createElement("canvas");
  canvas.width = 64;
  canvas.height = 64;
  const g = canvas.getContext("2d");
  g?.putImageData(new ImageData(neutralSkinPixels(), 64, 64), 0, 0);
  return { source: canvas, variant: "classic", origin: "neutral" };
}

/** The player's skin; never fails. */
export async function loadSkin(uuid?: string | null): Promise<LoadedSkin> {
  const key = playerKey(uuid);
  let variant: SkinVariant = "classic";
  try {
    const answer = (await fetchSkin(uuid ?? null)) as { assetPath?: unknown; variant?: unknown };
    if (answer?.variant === "slim") variant = "slim";
    if (typeof answer?.assetPath !== "string") throw new Error("skin answer without a path");
    const source = await loadAssetImage(answer.assetPath);
    if (answer.assetPath.startsWith("jar/")) return { source, variant, origin: "default" };
    skinCache.set(key, { source, variant });
    return { source, variant, origin: "skin" };
  } catch {
    const cached = skinCache.get(key);
    if (cached) return { ...cached, origin: "cache" };
  }
  try {
    return { source: await loadAssetImage(jarPath(DEFAULT_SKINS[variant])), variant, origin: "default" };
  } catch {
    return neutralSkin();
  }
}

export interface FlatRect {
  /** Source rectangle in skin pixels. */
  src: [number, number, number, number];
  /** Destination on the 16 × 32 canvas. */
  dst: [number, number];
  mirrored: boolean;
}

/** What the flat front view copies, in drawing order. */
export function flatSkinRects(variant: SkinVariant, oldLayout: boolean): FlatRect[] {
  const a = variant === "slim" ? 3 : 4;
  const r = (src: FlatRect["src"], dst: FlatRect["dst"], mirrored = false): FlatRect => ({ src, dst, mirrored });
  const base = [
    r([8, 8, 8, 8], [4, 0]),
    r([20, 20, 8, 12], [4, 8]),
    r([44, 20, a, 12], [4 - a, 8]),
    oldLayout ? r([44, 20, a, 12], [12, 8], true) : r([36, 52, a, 12], [12, 8]),
    r([4, 20, 4, 12], [4, 20]),
    oldLayout ? r([4, 20, 4, 12], [8, 20], true) : r([20, 52, 4, 12], [8, 20]),
  ];
  if (oldLayout) return [...base, r([40, 8, 8, 8], [4, 0])];
  return [
    ...base,
    r([40, 8, 8, 8], [4, 0]),
    r([20, 36, 8, 12], [4, 8]),
    r([44, 36, a, 12], [4 - a, 8]),
    r([52, 52, a, 12], [12, 8]),
    r([4, 36, 4, 12], [4, 20]),
    r([4, 52, 4, 12], [8, 20]),
  ];
}

const sizeOf = (s: SkinSource) =>
  s instanceof HTMLImageElement ? [s.naturalWidth, s.naturalHeight] : [s.width, s.height];

/** Draws the flat front view; false when the canvas has no 2-D context or the skin has no width. */
export function drawFlatSkin(canvas: HTMLCanvasElement, skin: LoadedSkin): boolean {
  canvas.width = 16;
  canvas.height = 32;
  const g = canvas.getContext("2d");
  if (!g) return false;
  g.clearRect(0, 0, 16, 32);
  g.imageSmoothingEnabled = false;
  const [W, H] = sizeOf(skin.source);
  if (!W) return false;
  const k = W / 64;
  for (const { src: [x, y, w, h], dst: [dx, dy], mirrored } of flatSkinRects(skin.variant, H * 2 === W)) {
    if (mirrored) {
      g.save();
      g.translate(dx + w, dy);
      g.scale(-1, 1);
      g.drawImage(skin.source, x * k, y * k, w * k, h * k, 0, 0, w, h);
      g.restore();
    } else {
      g.drawImage(skin.source, x * k, y * k, w * k, h * k, dx, dy, w, h);
    }
  }
  return true;
}

export type ViewerMode = "3d" | "flat";
export type ViewerFailure = "no-webgl" | "module-load" | "viewer-create" | "context-lost";

/** The viewer's mode after a failure: any failure makes it flat, and flat never turns back. */
export function viewerModeAfter(mode: ViewerMode, failure: ViewerFailure | null): ViewerMode {
  return mode === "flat" || failure !== null ? "flat" : "3d";
}
