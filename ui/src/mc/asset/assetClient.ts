// Files of the installed game client, read through the backend's `quorvane-asset` scheme. Each path has
// one request in flight at a time and a successful answer is kept for the page's lifetime; a failure is
// forgotten once it settles, so a caller may ask again (the caches above this layer keep their own nulls).
import type {} from "../../core/ipc/transport";

/** Where the desktop shell answers the scheme. */
const SCHEME_ROOT = "quorvane-asset://localhost/";

export const NO_GAME_FILES = "게임 재료 없음";

/** The asset path of an entry inside the client jar. */
export function jarPath(entry: string): string {
  return "jar/" + entry;
}

/** The scheme address of an asset path, or null outside the desktop shell (no bridge, no scheme). */
export function assetUrl(path: string): string | null {
  if (typeof window === "undefined" || !window.__QUORVANE__) return null;
  return SCHEME_ROOT + path.split("/").map(encodeURIComponent).join("/");
}

const pageCaches: Map<string, unknown>[] = [];

/** A map that lives as long as the page (emptied only by `clearPageCaches`, for tests). */
export function pageCache<T>(): Map<string, T> {
  const cache = new Map<string, T>();
  pageCaches.push(cache as Map<string, unknown>);
  return cache;
}

/** Empties every page-wide cache of the kit, so that a test starts as a fresh page. */
export function clearPageCaches(): void {
  for (const cache of pageCaches) cache.clear();
}

const images = pageCache<Promise<HTMLImageElement>>();
const jsons = pageCache<Promise<unknown>>();

function shared<T>(cache: Map<string, Promise<T>>, path: string, load: () => Promise<T>): Promise<T> {
  const known = cache.get(path);
  if (known) return known;
  const pending = load();
  cache.set(path, pending);
  pending.catch(() => {
    if (cache.get(path) === pending) cache.delete(path);
  });
  return pending;
}

/** A decoded image of the asset path, loaded with CORS so that its pixels can be read back. */
export function loadAssetImage(path: string): Promise<HTMLImageElement> {
  return shared(images, path, () => {
    const url = assetUrl(path);
    if (!url) return Promise.reject(new Error(NO_GAME_FILES));
    return new Promise<HTMLImageElement>((resolve, reject) => {
      const img = new Image();
      img.crossOrigin = "anonymous";
      img.decoding = "async";
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error("게임 재료를 읽지 못했습니다: " + path));
      img.src = url;
    });
  });
}

/** The parsed JSON of the asset path. Callers share the value and must not change it. */
export function loadAssetJson(path: string): Promise<unknown> {
  return shared(jsons, path, async () => {
    const url = assetUrl(path);
    if (!url) throw new Error(NO_GAME_FILES);
    const res = await fetch(url, { mode: "cors" });
    if (!res.ok) throw new Error(`게임 재료 응답 ${res.status}: ${path}`);
    return (await res.json()) as unknown;
  });
}

export interface TextureHandle {
  url: string;
  image: HTMLImageElement;
  naturalWidth: number;
  naturalHeight: number;
}

const textures = pageCache<Promise<TextureHandle | null>>();

/** A texture of the client under "assets/minecraft/", or null when it cannot be read; one load per path. */
export function loadGameTexture(relative: string): Promise<TextureHandle | null> {
  let known = textures.get(relative);
  if (!known) {
    const path = jarPath("assets/minecraft/" + relative);
    const url = assetUrl(path);
    known = url
      ? loadAssetImage(path).then(
          (image) => ({ url, image, naturalWidth: image.naturalWidth, naturalHeight: image.naturalHeight }),
          () => null,
        )
      : Promise.resolve(null);
    textures.set(relative, known);
  }
  return known;
}

/** RGBA pixels of an image, or null when the canvas cannot give them (no 2-D context, a tainted canvas). */
export function imagePixels(image: CanvasImageSource, width: number, height: number): ImageData | null {
  try {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext("2d", { willReadFrequently: true });
    if (!g) return null;
    g.imageSmoothingEnabled = false;
    g.drawImage(image, 0, 0);
    return g.getImageData(0, 0, width, height);
  } catch {
    return null;
  }
}

/** A CSS url() of an address. */
export function cssUrl(url: string): string {
  return `url("${url.replace(/["\\\n]/g, (c) => (c === "\n" ? "" : "\\" + c))}")`;
}
