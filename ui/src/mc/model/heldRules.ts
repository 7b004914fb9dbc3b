// Pure rules of held items: the model of an item definition, the third-person display transform, the
// sprite texture, the extruded one-pixel-thick mesh and the transform that places it in the hand.
export type Hand = "main" | "off";

export interface DisplayTransform {
  rotation: [number, number, number];
  translation: [number, number, number];
  scale: [number, number, number];
}

export const GENERATED_THIRD_PERSON: DisplayTransform = { rotation: [0, 0, 0], translation: [0, 3, 1], scale: [0.55, 0.55, 0.55] };
export const ITEM_ARM_PITCH = -Math.PI / 10;
export const MAX_MODEL_CHAIN = 8;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const triple = (v: unknown, fallback: number): [number, number, number] =>
  Array.isArray(v) && v.length === 3 && v.every((n) => typeof n === "number") ? (v as [number, number, number]) : [fallback, fallback, fallback];

/** The first plain model an item definition names (breadth first), or null. */
export function firstItemModel(definition: unknown): string | null {
  const queue: unknown[] = isObject(definition) ? [definition.model] : [];
  while (queue.length) {
    const next = queue.shift();
    if (Array.isArray(next)) {
      queue.push(...next);
      continue;
    }
    if (!isObject(next)) continue;
    const type = typeof next.type === "string" ? next.type.replace(/^minecraft:/, "") : "";
    if (type === "model" && typeof next.model === "string") return next.model;
    for (const [field, value] of Object.entries(next)) {
      if (field !== "type" && (Array.isArray(value) || isObject(value))) queue.push(value);
    }
  }
  return null;
}

function displayOf(entry: unknown): DisplayTransform {
  const e = isObject(entry) ? entry : {};
  return { rotation: triple(e.rotation, 0), translation: triple(e.translation, 0), scale: triple(e.scale, 1) };
}

/** The third-person transform of a hand from the most specific model that has one, or null. */
export function pickDisplay(chain: readonly unknown[], hand: Hand): DisplayTransform | null {
  for (const model of chain) {
    if (!isObject(model) || !isObject(model.display)) continue;
    const d = model.display;
    if (hand === "off" && isObject(d.thirdperson_lefthand)) return displayOf(d.thirdperson_lefthand);
    if (isObject(d.thirdperson_righthand)) return displayOf(d.thirdperson_righthand);
  }
  return null;
}

/** The texture of layer0 along the chain, or null (a texture variable, another namespace, none). */
export function layer0Texture(chain: readonly unknown[]): string | null {
  for (const model of chain) {
    const layer0 = isObject(model) && isObject(model.textures) ? model.textures.layer0 : undefined;
    if (typeof layer0 !== "string") continue;
    if (layer0.startsWith("#")) return null;
    const colon = layer0.indexOf(":");
    const ns = colon < 0 ? "minecraft" : layer0.slice(0, colon) || "minecraft";
    return ns === "minecraft" ? `textures/${layer0.slice(colon + 1)}.png` : null;
  }
  return null;
}

export interface ExtrudedMesh {
  positions: Float32Array;
  normals: Float32Array;
  uvs: Float32Array;
  indices: Uint32Array;
}

type V3 = [number, number, number];
const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];

/** The sprite's first frame as a solid one texel thick: two faces and a side wherever a texel borders air. */
export function extrudeSprite(px: { data: Uint8ClampedArray; width: number; height: number }): ExtrudedMesh {
  const { data, width: W, height: H } = px;
  const S = Math.min(H, W);
  const e = 16 / W;
  const positions: number[] = [];
  const normals: number[] = [];
  const uvs: number[] = [];
  const indices: number[] = [];
  const quad = (corners: V3[], normal: V3, uv: [number, number][]) => {
    const base = positions.length / 3;
    corners.forEach((c, i) => {
      positions.push(...c);
      normals.push(...normal);
      uvs.push(...uv[i]);
    });
    const n = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]));
    const agrees = n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] > 0;
    const order = agrees ? [0, 1, 2, 0, 2, 3] : [0, 2, 1, 0, 3, 2];
    indices.push(...order.map((i) => base + i));
  };
  const v0 = 1 - S / H;
  quad([[0, 0, 8.5], [16, 0, 8.5], [16, 16, 8.5], [0, 16, 8.5]], [0, 0, 1], [[0, v0], [1, v0], [1, 1], [0, 1]]);
  quad([[0, 0, 7.5], [16, 0, 7.5], [16, 16, 7.5], [0, 16, 7.5]], [0, 0, -1], [[0, v0], [1, v0], [1, 1], [0, 1]]);
  const opaque = (c: number, r: number) => c >= 0 && c < W && r >= 0 && r < S && data[(r * W + c) * 4 + 3] > 0;
  for (let r = 0; r < S; r++) {
    for (let c = 0; c < W; c++) {
      if (!opaque(c, r)) continue;
      const x0 = c * e;
      const x1 = (c + 1) * e;
      const y0 = 16 - (r + 1) * e;
      const y1 = 16 - r * e;
      const t: [number, number] = [(c + 0.5) / W, 1 - (r + 0.5) / H];
      const uv = [t, t, t, t];
      if (!opaque(c - 1, r)) quad([[x0, y0, 7.5], [x0, y0, 8.5], [x0, y1, 8.5], [x0, y1, 7.5]], [-1, 0, 0], uv);
      if (!opaque(c + 1, r)) quad([[x1, y0, 7.5], [x1, y1, 7.5], [x1, y1, 8.5], [x1, y0, 8.5]], [1, 0, 0], uv);
      if (!opaque(c, r - 1)) quad([[x0, y1, 7.5], [x0, y1, 8.5], [x1, y1, 8.5], [x1, y1, 7.5]], [0, 1, 0], uv);
      if (!opaque(c, r + 1)) quad([[x0, y0, 7.5], [x1, y0, 7.5], [x1, y0, 8.5], [x0, y0, 8.5]], [0, -1, 0], uv);
    }
  }
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    uvs: new Float32Array(uvs),
    indices: new Uint32Array(indices),
  };
}

/** Row-major 4 × 4 matrices. */
type M4 = number[];
const mul = (a: M4, b: M4): M4 => {
  const out = new Array(16).fill(0);
  for (let i = 0; i < 4; i++) for (let j = 0; j < 4; j++) for (let k = 0; k < 4; k++) out[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
  return out;
};
const translate = (x: number, y: number, z: number): M4 => [1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1];
const scaling = (x: number, y: number, z: number): M4 => [x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1];
const rotX = (a: number): M4 => [1, 0, 0, 0, 0, Math.cos(a), -Math.sin(a), 0, 0, Math.sin(a), Math.cos(a), 0, 0, 0, 0, 1];
const rotY = (a: number): M4 => [Math.cos(a), 0, Math.sin(a), 0, 0, 1, 0, 0, -Math.sin(a), 0, Math.cos(a), 0, 0, 0, 0, 1];
const rotZ = (a: number): M4 => [Math.cos(a), -Math.sin(a), 0, 0, Math.sin(a), Math.cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const rad = (deg: number) => (deg * Math.PI) / 180;

/**
 * The item's fixed transform relative to the arm (origin at the shoulder), row-major: flips the model into
 * the hand, applies the display transform (mirrored for the off hand) and centres the 16-unit item.
 */
export function heldItemMatrix(t: DisplayTransform, hand: Hand, slim: boolean): number[] {
  const s = hand === "main" ? 1 : -1;
  const [rx, ry, rz] = t.rotation.map(rad);
  const [tx, ty, tz] = t.translation;
  // Euler order x, y, z: the rotation matrix is Rx · Ry · Rz.
  const euler = mul(mul(rotX(rx), rotY(s * ry)), rotZ(s * rz));
  return [
    rotX(Math.PI),
    translate(slim ? 0.5 * s : 0, 0, 0),
    rotX(-Math.PI / 2),
    rotY(Math.PI),
    translate(s, 2, -10),
    translate(s * tx, ty, tz),
    euler,
    scaling(...t.scale),
    translate(-8, -8, -8),
  ].reduce(mul);
}

/** Applies a row-major 4 × 4 matrix to a point. */
export function transformPoint(m: readonly number[], [x, y, z]: V3): V3 {
  return [0, 1, 2].map((i) => m[i * 4] * x + m[i * 4 + 1] * y + m[i * 4 + 2] * z + m[i * 4 + 3]) as V3;
}

/** Key of a hand in the held-item layer; empty for an empty hand. */
export function heldKey(item: { id: string; enchantments?: unknown[] } | null | undefined, slim: boolean): string {
  if (!item) return "";
  return [item.id.toLowerCase(), (item.enchantments?.length ?? 0) > 0 ? "1" : "0", slim ? "1" : "0"].join("|");
}
