// The panel frame cut out of the game's inventory background: its size, the width of its border and the
// colour of its inside, found from the pixels.
import { imagePixels, loadGameTexture, pageCache } from "./assetClient";

export interface FrameGeometry {
  width: number;
  height: number;
  border: number;
  /** 0xRRGGBB */
  fill: number;
}

export interface InventoryFrame {
  /** A PNG data URL of the frame's top-left width x height texels. */
  url: string;
  frame: FrameGeometry;
  texelsPerGuiPx: number;
}

interface Pixels {
  data: ArrayLike<number>;
  width: number;
  height: number;
}

/** Finds the frame in RGBA pixels, or null when the picture has none that the kit can use. */
export function findInventoryFrame({ data, width, height }: Pixels): FrameGeometry | null {
  if (width < 8 || height < 8) return null;
  const at = (x: number, y: number) => (y * width + x) * 4;
  const alpha = (x: number, y: number) => data[at(x, y) + 3];

  let c = 0;
  while (c < width && alpha(c, 0) === 0) c++;
  let r = 0;
  while (r < height && alpha(0, r) === 0) r++;
  if (c === width || r === height) return null;
  let e = c;
  while (e < width && alpha(e, 0) > 0) e++;
  let f = r;
  while (f < height && alpha(0, f) > 0) f++;
  const w = e + c;
  const h = f + r;
  if (w > width || h > height || w < 8 || h < 8) return null;

  const same = (a: number, b: number) =>
    data[a] === data[b] && data[a + 1] === data[b + 1] && data[a + 2] === data[b + 2] && data[a + 3] === data[b + 3];
  // The first three identical opaque texels along a line: where the frame's inside begins.
  const firstRun = (bound: number, index: (i: number) => number): { i: number; colour: number } | null => {
    for (let i = 0; i + 2 < bound; i++) {
      const p = index(i);
      if (data[p + 3] === 255 && same(p, index(i + 1)) && same(p, index(i + 2))) return { i, colour: p };
    }
    return null;
  };
  const midRow = Math.floor(h / 2);
  const midCol = Math.floor(w / 2);
  const row = firstRun(Math.floor(w / 2), (i) => at(i, midRow));
  const col = firstRun(Math.floor(h / 2), (i) => at(midCol, i));
  if (!row || !col || !same(row.colour, col.colour)) return null;
  const border = Math.max(row.i, col.i, c + 1, r + 1);
  if (3 * border > Math.min(w, h)) return null;
  const p = row.colour;
  return { width: w, height: h, border, fill: (data[p] << 16) | (data[p + 1] << 8) | data[p + 2] };
}

const frames = pageCache<Promise<InventoryFrame | null>>();

/** The inventory frame of the installed client, computed once per page (null when there is none). */
export function loadInventoryFrame(): Promise<InventoryFrame | null> {
  let frame = frames.get("");
  if (frame) return frame;
  frame = loadGameTexture("textures/gui/container/inventory.png").then((texture) => {
    if (!texture) return null;
    const pixels = imagePixels(texture.image, texture.naturalWidth, texture.naturalHeight);
    if (!pixels) return null;
    const found = findInventoryFrame(pixels);
    if (!found) return null;
    const canvas = document.createElement("canvas");
    canvas.width = found.width;
    canvas.height = found.height;
    const g = canvas.getContext("2d");
    if (!g) return null;
    g.putImageData(pixels, 0, 0, 0, 0, found.width, found.height);
    return { url: canvas.toDataURL("image/png"), frame: found, texelsPerGuiPx: Math.max(1, texture.naturalWidth / 256) };
  }).catch(() => null);
  frames.set("", frame);
  return frame;
}
