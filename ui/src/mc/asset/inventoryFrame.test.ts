import { describe, expect, it } from "vitest";
import { findInventoryFrame } from "./inventoryFrame";

type Rgba = [number, number, number, number];
const CLEAR: Rgba = [0, 0, 0, 0];
const BLACK: Rgba = [0, 0, 0, 255];
const WHITE: Rgba = [255, 255, 255, 255];
const DARK: Rgba = [85, 85, 85, 255];
const FILL: Rgba = [198, 198, 198, 255];

// A game-like background: the frame in the top-left (w x h) with rounded corners, a black outline, a light
// edge of `edge` texels at the top and left and a dark one at the bottom and right; transparent elsewhere.
function background(size: [number, number], frame: [number, number], edge: number, fill = FILL) {
  const [width, height] = size;
  const [w, h] = frame;
  const data = new Uint8ClampedArray(width * height * 4);
  const put = (x: number, y: number, c: Rgba) => data.set(c, (y * width + x) * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if ((x === 0 || x === w - 1) && (y === 0 || y === h - 1)) continue;
      if (x === 0 || y === 0 || x === w - 1 || y === h - 1) put(x, y, BLACK);
      else if (x <= edge || y <= edge) put(x, y, WHITE);
      else if (x >= w - 1 - edge || y >= h - 1 - edge) put(x, y, DARK);
      else put(x, y, fill);
    }
  }
  for (let y = 0; y < height; y++) for (let x = w; x < width; x++) put(x, y, CLEAR);
  return { data, width, height };
}

// 12 x 12, opaque but for row 0 and column 0 outside 4..7: the margin alone makes the border 5, and 3 x 5 > 12.
function thickCorners() {
  const data = new Uint8ClampedArray(12 * 12 * 4);
  for (let i = 0; i < 144; i++) {
    const [x, y] = [i % 12, Math.floor(i / 12)];
    const margin = (y === 0 && (x < 4 || x >= 8)) || (x === 0 && (y < 4 || y >= 8));
    if (!margin) data.set(FILL, i * 4);
  }
  return { data, width: 12, height: 12 };
}

describe("findInventoryFrame", () => {
  it("finds size, border and fill of a game-like background", () => {
    expect(findInventoryFrame(background([256, 256], [176, 166], 2))).toEqual({
      width: 176,
      height: 166,
      border: 3,
      fill: 0xc6c6c6,
    });
  });
  it.each([
    ["smaller than 8 x 8", { data: new Uint8ClampedArray(7 * 7 * 4).fill(255), width: 7, height: 7 }],
    ["fully transparent", { data: new Uint8ClampedArray(16 * 16 * 4), width: 16, height: 16 }],
    ["a border too thick for its size", thickCorners()],
  ])("no frame: %s", (_name, pixels) => {
    expect(findInventoryFrame(pixels)).toBeNull();
  });
  it("no frame when the row and the column find different colours", () => {
    const px = background([64, 64], [40, 40], 2);
    // Paint the middle column's inside another colour.
    for (let y = 4; y < 20; y++) px.data.set([10, 200, 10, 255], (y * 64 + 20) * 4);
    expect(findInventoryFrame(px)).toBeNull();
  });
});
