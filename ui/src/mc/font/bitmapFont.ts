// Reading the client's bitmap fonts (assets/<ns>/font/<id>.json and their glyph sheets) into glyphs:
// advances in GUI pixels and ink rectangles with the baseline at y = 0 and y growing upwards.
import { splitResourceId } from "../text/language";

export interface BitmapProvider {
  file: string;
  height: number;
  ascent: number;
  chars: string[];
}

export interface FontDefinition {
  bitmaps: BitmapProvider[];
  /** Code point → advance in GUI pixels. */
  spaces: Map<number, number>;
}

export interface GlyphRect {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

export interface BitmapGlyph {
  codePoint: number;
  advance: number;
  rects: GlyphRect[];
}

export interface Pixels {
  data: ArrayLike<number>;
  width: number;
  height: number;
}

/** The options that provider filters are tested against; any other option counts as false. */
const FONT_OPTIONS: Record<string, boolean> = { uniform: false, jp: false };
const fontOption = (name: string) => (Object.hasOwn(FONT_OPTIONS, name) ? FONT_OPTIONS[name] : false);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function fontDefinitionPath(id: string): string {
  const [ns, path] = splitResourceId(id);
  return `jar/assets/${ns}/font/${path}.json`;
}

export function fontTexturePath(file: string): string {
  const [ns, path] = splitResourceId(file);
  return `jar/assets/${ns}/textures/${path}`;
}

/** Collects the providers reachable from a font id, each font read once (references in place). */
export async function collectFontDefinition(
  rootId: string,
  readJson: (path: string) => Promise<unknown>,
): Promise<FontDefinition> {
  const out: FontDefinition = { bitmaps: [], spaces: new Map() };
  const visited = new Set<string>();
  const visit = async (id: string): Promise<void> => {
    const [ns, path] = splitResourceId(id);
    const key = `${ns}:${path}`;
    if (visited.has(key)) return;
    visited.add(key);
    let json: unknown;
    try {
      json = await readJson(fontDefinitionPath(key));
    } catch {
      return;
    }
    if (!isObject(json) || !Array.isArray(json.providers)) return;
    for (const p of json.providers) {
      if (!isObject(p)) continue;
      if (isObject(p.filter) && Object.entries(p.filter).some(([k, v]) => v !== fontOption(k))) continue;
      const type = typeof p.type === "string" ? p.type.replace(/^minecraft:/, "") : "";
      if (type === "reference" && typeof p.id === "string") {
        await visit(p.id);
      } else if (type === "space" && isObject(p.advances)) {
        for (const [k, v] of Object.entries(p.advances)) {
          const cp = k.codePointAt(0);
          if (typeof v === "number" && cp !== undefined && !out.spaces.has(cp)) out.spaces.set(cp, v);
        }
      } else if (type === "bitmap" && typeof p.file === "string" && typeof p.ascent === "number" && Array.isArray(p.chars)) {
        out.bitmaps.push({
          file: p.file,
          height: typeof p.height === "number" ? p.height : 8,
          ascent: p.ascent,
          chars: p.chars.filter((c): c is string => typeof c === "string"),
        });
      }
    }
  };
  await visit(rootId);
  return out;
}

/** Cuts a provider's glyph sheet into glyphs. */
export function sliceBitmap(provider: BitmapProvider, pixels: Pixels): BitmapGlyph[] {
  const rows = provider.chars.map((r) => Array.from(r, (c) => c.codePointAt(0)!));
  if (rows.length === 0 || rows[0].length === 0) return [];
  const columns = rows[0].length;
  const cellW = Math.floor(pixels.width / columns);
  const cellH = Math.floor(pixels.height / rows.length);
  if (cellW === 0 || cellH === 0) return [];
  const m = provider.height / cellH;
  const inked = (x: number, y: number) => pixels.data[(y * pixels.width + x) * 4 + 3] !== 0;
  const glyphs: BitmapGlyph[] = [];
  rows.forEach((row, rowIndex) => {
    // Code points past the first row's width would address cells outside the sheet.
    row.slice(0, columns).forEach((codePoint, column) => {
      if (codePoint === 0) return;
      const left = column * cellW;
      const top = rowIndex * cellH;
      let ink = 0;
      for (let x = cellW - 1; x >= 0 && ink === 0; x--) {
        for (let y = 0; y < cellH; y++) {
          if (inked(left + x, top + y)) {
            ink = x + 1;
            break;
          }
        }
      }
      const rects: GlyphRect[] = [];
      for (let y = 0; y < cellH; y++) {
        let x = 0;
        while (x < cellW) {
          if (!inked(left + x, top + y)) {
            x++;
            continue;
          }
          const a = x;
          while (x < cellW && inked(left + x, top + y)) x++;
          rects.push({ x0: a * m, x1: x * m, y0: provider.ascent - (y + 1) * m, y1: provider.ascent - y * m });
        }
      }
      glyphs.push({ codePoint, advance: Math.floor(0.5 + ink * m) + 1, rects });
    });
  });
  return glyphs;
}

/** Space advances first, then the providers' glyphs in order; the first definition of a code point wins. */
export function mergeGlyphs(spaces: Map<number, number>, sheets: BitmapGlyph[][]): BitmapGlyph[] {
  const byCode = new Map<number, BitmapGlyph>();
  for (const [codePoint, advance] of spaces) byCode.set(codePoint, { codePoint, advance, rects: [] });
  for (const sheet of sheets) for (const g of sheet) if (!byCode.has(g.codePoint)) byCode.set(g.codePoint, g);
  return [...byCode.values()].sort((a, b) => a.codePoint - b.codePoint);
}

/** "u" and the code point in upper-case hexadecimal, at least four digits. */
export function glyphName(codePoint: number): string {
  return "u" + codePoint.toString(16).toUpperCase().padStart(4, "0");
}
