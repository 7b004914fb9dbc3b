// The kit's fonts: "MC Unifont" (a Unifont subset shipped with the interface, for Hangul and other
// scripts) and "Mojangles", built in the page from the installed client's bitmap fonts.
import { imagePixels, loadAssetImage, loadAssetJson } from "../asset/assetClient";
import { type BitmapGlyph, collectFontDefinition, fontTexturePath, glyphName, mergeGlyphs, sliceBitmap } from "./bitmapFont";

/** Font units per GUI pixel; the em is 8 GUI pixels. */
const UNITS = 128;

type OpenType = typeof import("opentype.js");

/** The bytes of an OpenType font "Mojangles" drawing the glyphs, or null when none has ink. */
export function encodeMojangles(opentype: OpenType, glyphs: BitmapGlyph[]): ArrayBuffer | null {
  if (!glyphs.some((g) => g.rects.length > 0)) return null;
  const { Font, Glyph, Path } = opentype;
  const list = [new Glyph({ name: ".notdef", advanceWidth: 6 * UNITS, leftSideBearing: 0, path: new Path() })];
  for (const g of glyphs) {
    const path = new Path();
    let lsb = Infinity;
    for (const r of g.rects) {
      const [x0, x1, y0, y1] = [r.x0, r.x1, r.y0, r.y1].map((v) => Math.round(v * UNITS));
      path.moveTo(x0, y0);
      path.lineTo(x1, y0);
      path.lineTo(x1, y1);
      path.lineTo(x0, y1);
      path.close();
      lsb = Math.min(lsb, x0);
    }
    list.push(
      new Glyph({
        name: glyphName(g.codePoint),
        unicode: g.codePoint,
        advanceWidth: g.advance * UNITS,
        leftSideBearing: Number.isFinite(lsb) ? lsb : 0,
        path,
      }),
    );
  }
  const font = new Font({
    familyName: "Mojangles",
    styleName: "Regular",
    unitsPerEm: 8 * UNITS,
    ascender: 7 * UNITS,
    descender: -UNITS,
    fsSelection: 192,
    tables: { os2: { usWinAscent: 7 * UNITS, usWinDescent: UNITS, fsSelection: 192 } },
    glyphs: list,
  });
  return font.toArrayBuffer();
}

/** The glyphs of the installed client's default font (empty when it cannot be read). */
export async function loadClientGlyphs(): Promise<BitmapGlyph[]> {
  const definition = await collectFontDefinition("minecraft:default", loadAssetJson);
  const sheets = await Promise.all(
    definition.bitmaps.map(async (provider) => {
      try {
        const image = await loadAssetImage(fontTexturePath(provider.file));
        const pixels = imagePixels(image, image.naturalWidth, image.naturalHeight);
        return pixels ? sliceBitmap(provider, pixels) : [];
      } catch {
        return [];
      }
    }),
  );
  return mergeGlyphs(definition.spaces, sheets);
}

/** The Mojangles font file built from the client's bitmap fonts, or null. */
export async function buildMojanglesFont(): Promise<ArrayBuffer | null> {
  const glyphs = await loadClientGlyphs();
  if (!glyphs.some((g) => g.rects.length > 0)) return null;
  return encodeMojangles(await import("opentype.js"), glyphs);
}

let unifontAdded = false;
let mojangles: Promise<boolean> | null = null;

const fontFaces = () => typeof document !== "undefined" && "fonts" in document && typeof FontFace === "function";

/** Registers MC Unifont once per page and, with `withGameFont`, Mojangles; answers whether Mojangles is there. */
export function ensureMcFonts(withGameFont: boolean): Promise<boolean> {
  if (!fontFaces()) return Promise.resolve(false);
  if (!unifontAdded) {
    unifontAdded = true;
    document.fonts.add(new FontFace("MC Unifont", 'url("/fonts/unifont-ko.woff2") format("woff2")'));
  }
  if (!withGameFont) return Promise.resolve(false);
  mojangles ??= (async () => {
    const bytes = await buildMojanglesFont();
    if (!bytes) return false;
    const face = new FontFace("Mojangles", bytes);
    await face.load();
    document.fonts.add(face);
    return true;
  })().catch(() => false);
  const mine = mojangles;
  void mine.then((ok) => {
    if (!ok && mojangles === mine) mojangles = null;
  });
  return mine;
}
