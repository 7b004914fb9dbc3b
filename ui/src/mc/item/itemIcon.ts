// Item icons: the item's models drawn in 3-D (a block as a lit cube in the inventory's view), else its
// flat texture, kept in a least-recently-used cache that shares one render between simultaneous requests.
import { loadGameTexture, pageCache } from "../asset/assetClient";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { splitResourceId } from "../text/language";
import { iconDrawQueue } from "./drawQueue";
import { type DrawStep, prepareIconGl } from "./iconGl";
import { type IconRequest, LruCache, iconCacheKey, iconSize } from "./itemRules";

export interface ItemIcon {
  /** Null where the engine cannot make bitmaps. */
  bitmap: ImageBitmap | null;
  src: string;
}

export const ICON_CACHE_LIMIT = 256;

const icons = new LruCache<Promise<ItemIcon | null>>(
  ICON_CACHE_LIMIT,
  (dropped) => void dropped.then((icon) => icon?.bitmap?.close(), () => {}),
  pageCache<Promise<ItemIcon | null>>(),
);

/** The item's texture, its top square scaled without smoothing to `size`; null when there is none. */
export async function renderFlatItem(request: IconRequest, size: number): Promise<HTMLCanvasElement | null> {
  const [namespace, path] = splitResourceId(request.id);
  // the game's textures are the vanilla namespace's: another namespace's item has no flat texture here
  if (namespace !== "minecraft") return null;
  const texture = await loadGameTexture(`textures/item/${path}.png`);
  if (!texture || texture.naturalWidth <= 0) return null;
  const canvas = document.createElement("canvas");
  canvas.width = size;
  canvas.height = size;
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.imageSmoothingEnabled = false;
  const w = texture.naturalWidth;
  g.drawImage(texture.image, 0, 0, w, Math.min(w, texture.naturalHeight), 0, 0, size, size);
  return canvas;
}

type ModelRenderer = typeof import("./itemModel3d");
let modelRenderer: Promise<ModelRenderer | null> | null = null;

/**
 * The 3-D render: the shared context is made in drawing steps of its own, the model library comes in its
 * own chunk, loaded once the context exists, and the drawing itself is one step of the draw queue.
 */
async function renderModel(request: IconRequest, size: number, position: number): Promise<HTMLCanvasElement | null> {
  const schedule: DrawStep = (step) => iconDrawQueue.run(position, step);
  const loadLibrary = () => void (modelRenderer ??= import("./itemModel3d").catch(() => null));
  if (!(await prepareIconGl(schedule, loadLibrary))) return null;
  loadLibrary();
  const lib = await modelRenderer;
  return lib ? lib.renderItemModel(request, size, schedule) : null;
}

async function iconOf(canvas: HTMLCanvasElement | null, position: number): Promise<ItemIcon | null> {
  if (!canvas) return null;
  const src = await iconDrawQueue.run(position, () => canvas.toDataURL("image/png"));
  const bitmap = typeof createImageBitmap === "function" ? await createImageBitmap(canvas).catch(() => null) : null;
  return { bitmap, src };
}

/** Orders the drawing steps of icons by when they were first asked for. */
let asked = 0;

/** The icon of a request at a GUI scale, or null when none can be drawn; results (null too) stay cached. */
export function getItemIcon(request: IconRequest, scale: number): Promise<ItemIcon | null> {
  const key = iconCacheKey(request, scale);
  const known = icons.get(key);
  if (known) return known;
  const size = iconSize(scale);
  const position = asked++;
  const pending = renderModel(request, size, position)
    .catch(() => null)
    .then((canvas) => canvas ?? renderFlatItem(request, size))
    .then((canvas) => iconOf(canvas, position))
    .catch(() => null);
  icons.set(key, pending);
  return pending;
}

export function useItemIcon(request: IconRequest | null, scale: number, enabled: boolean): ItemIcon | null {
  const key = request && enabled ? iconCacheKey(request, scale) : null;
  return useKeyedAsset(key, () => getItemIcon(request!, scale));
}
