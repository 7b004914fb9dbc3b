// The few members of opentype.js 2.0 that the kit's font builder uses (the package ships no types).
declare module "opentype.js" {
  export class Path {
    moveTo(x: number, y: number): void;
    lineTo(x: number, y: number): void;
    close(): void;
  }
  export class Glyph {
    constructor(options: {
      name: string;
      unicode?: number;
      advanceWidth: number;
      leftSideBearing?: number;
      path: Path;
    });
    name: string;
    unicode?: number;
    advanceWidth: number;
    leftSideBearing?: number;
    getPath(x: number, y: number, fontSize: number): { commands: { type: string; x?: number; y?: number }[] };
    getBoundingBox(): { x1: number; y1: number; x2: number; y2: number };
  }
  export class Font {
    constructor(options: Record<string, unknown>);
    unitsPerEm: number;
    ascender: number;
    descender: number;
    glyphs: { length: number; get(index: number): Glyph };
    tables: Record<string, Record<string, unknown>>;
    names: Record<string, Record<string, Record<string, string>>>;
    charToGlyph(char: string): Glyph;
    toArrayBuffer(): ArrayBuffer;
  }
  export function parse(buffer: ArrayBuffer): Font;
}
