// Pure rules of item icons: ids, the icon request and its cache key, the durability bar, the texture atlas
// of a model and the least-recently-used icon cache.
import { type McItem, itemTrim } from "../text/item";

const NAMESPACED = /^([a-z0-9_.-]+):([a-z0-9_./-]+)$/;

/** A namespaced lower-case item id, or null for an empty, malformed or legacy name. */
export function normalizeItemId(name: string | null | undefined): string | null {
  const text = (name ?? "").trim();
  if (!text) return null;
  const lower = text.toLowerCase();
  if (NAMESPACED.test(lower)) return lower;
  if (!/^[A-Za-z0-9_]+$/.test(text)) return null;
  if (text.toUpperCase().startsWith("LEGACY_")) return null;
  return "minecraft:" + lower;
}

const GIVE = /^\s*\/?(?:minecraft:)?give\s+\S+\s+([A-Za-z0-9_:./-]+)/;

/** The item a give command hands out, or null when the text is no give command. */
export function itemIdFromGiveCommand(command: string): string | null {
  const m = GIVE.exec(command);
  return m ? normalizeItemId(m[1]) : null;
}

export interface IconRequest {
  id: string;
  dyedColor?: number;
  trim?: { material: string; pattern: string };
  broken: boolean;
}

const namespaced = (id: string) => {
  const lower = id.trim().toLowerCase();
  return lower.includes(":") ? lower : "minecraft:" + lower;
};

/** What an item's icon depends on, or null for an item without a usable id. */
export function iconRequestOf(item: McItem): IconRequest | null {
  const id = normalizeItemId(item.id);
  if (!id) return null;
  const max = item.maxDamage ?? 0;
  const request: IconRequest = { id, broken: max > 0 && (item.damage ?? 0) >= max - 1 };
  if (item.dyedColor !== undefined) request.dyedColor = item.dyedColor;
  const trim = itemTrim(item);
  if (trim) request.trim = trim;
  return request;
}

export function iconCacheKey(request: IconRequest, scale: number): string {
  const trim = request.trim ? `${namespaced(request.trim.material)}/${namespaced(request.trim.pattern)}` : "";
  return [request.id, request.dyedColor ?? "", trim, request.broken ? "1" : "0", scale].join("|");
}

/** Side of an icon in device pixels: one texel of a 16-texel item per GUI pixel. */
export function iconSize(scale: number): number {
  return 16 * Math.max(1, Math.round(scale));
}

/** Width (GUI pixels) and colour of the durability bar, or null when the item shows none. */
export function durabilityBar(item: McItem): { width: number; color: string } | null {
  const max = item.maxDamage ?? 0;
  const damage = item.damage ?? 0;
  if (!(max > 0 && damage > 0)) return null;
  const width = Math.min(13, Math.max(0, Math.round(13 - (damage * 13) / max)));
  const hue = 120 * Math.max(0, (max - damage) / max);
  return { width, color: `hsl(${hue}, 100%, 50%)` };
}

export interface AtlasLayout {
  grid: number;
  cell: number;
  size: number;
  pixelSize: number;
  /** Texture id → [u0, v0, u1, v1]. */
  uv: Map<string, [number, number, number, number]>;
  /** Texture id → cell position in pixels. */
  cells: Map<string, { x: number; y: number }>;
}

const pow2AtLeast = (n: number) => {
  let p = 1;
  while (p < n) p *= 2;
  return p;
};

/** Square grid of power-of-two cells, textures placed row by row in the given order. */
export function atlasLayout(textures: readonly { id: string; width: number }[]): AtlasLayout {
  const cell = Math.max(16, ...textures.map((t) => pow2AtLeast(t.width)));
  const grid = Math.max(1, pow2AtLeast(Math.ceil(Math.sqrt(textures.length))));
  const uv = new Map<string, [number, number, number, number]>();
  const cells = new Map<string, { x: number; y: number }>();
  textures.forEach((t, i) => {
    const col = i % grid;
    const row = Math.floor(i / grid);
    uv.set(t.id, [col / grid, row / grid, (col + 1) / grid, (row + 1) / grid]);
    cells.set(t.id, { x: col * cell, y: row * cell });
  });
  return { grid, cell, size: grid * cell, pixelSize: 1 / (grid * cell), uv, cells };
}

/** A map that keeps its most recently used entries, calling `evict` for each one it drops. */
export class LruCache<V> {
  constructor(
    readonly limit: number,
    private readonly evict: (value: V) => void = () => {},
    private readonly entries: Map<string, V> = new Map(),
  ) {}
  get(key: string): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }
  set(key: string, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    while (this.entries.size > this.limit) {
      const [oldest, dropped] = this.entries.entries().next().value as [string, V];
      this.entries.delete(oldest);
      this.evict(dropped);
    }
  }
  has(key: string): boolean {
    return this.entries.has(key);
  }
  get size(): number {
    return this.entries.size;
  }
  clear(): void {
    this.entries.clear();
  }
}
