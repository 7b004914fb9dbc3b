// The interface's pictures are SVG sources in this folder, encoded to WebP when the interface is built,
// with two Debian tools: rsvg-convert (librsvg2-bin) draws the SVG, cwebp (webp) encodes the drawing.
//
// - `import url from "…/picture.svg?webp"` (optionally `?webp&width=1600`) gives the address of the
//   encoded picture, emitted under assets/ with a content hash.
// - Every SVG of a folder named in `fixed` is emitted at a fixed path (ui/art/mascot/x.svg →
//   mascot/x.webp), for pictures that the interface names by an absolute path.
//
// Encoded pictures are cached under node_modules/.cache by the hash of the source and the options, so a
// build encodes only what changed. Unit tests (Vitest) get the address without encoding.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import type { Plugin, ResolvedConfig } from "vite";

const QUERY = /\?webp(?:&width=(\d+))?$/;
const QUALITY = 78;

export interface EncodeOptions {
  /** Width of the drawing in pixels; the SVG's own size when not given (the height keeps the ratio). */
  width?: number;
  quality?: number;
}

function tool(name: string, pkg: string): string {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const full = join(dir || ".", name);
    if (existsSync(full)) return full;
  }
  throw new Error(`${name} is needed to build the interface's pictures: install the Debian package ${pkg} (scripts/install-deps)`);
}

/** The SVG drawn and encoded as WebP (cached). */
export function encodeSvg(svgPath: string, options: EncodeOptions = {}, cacheDir?: string): Buffer {
  const source = readFileSync(svgPath);
  const quality = options.quality ?? QUALITY;
  const key = createHash("sha256").update(source).update(`\0${options.width ?? ""}\0${quality}`).digest("hex");
  const cached = cacheDir ? join(cacheDir, `${key}.webp`) : null;
  if (cached && existsSync(cached)) return readFileSync(cached);

  const work = mkdtempSync(join(tmpdir(), "qv-art-"));
  try {
    const png = join(work, "drawn.png");
    const webp = join(work, "encoded.webp");
    const size = options.width ? ["--width", String(options.width), "--keep-aspect-ratio"] : [];
    execFileSync(tool("rsvg-convert", "librsvg2-bin"), [...size, "--format", "png", "--output", png, svgPath], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    execFileSync(tool("cwebp", "webp"), ["-quiet", "-q", String(quality), "-m", "6", png, "-o", webp], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    const out = readFileSync(webp);
    if (cached) {
      mkdirSync(cacheDir!, { recursive: true });
      writeFileSync(cached, out);
    }
    return out;
  } catch (e) {
    const err = e as { stderr?: Buffer; message: string };
    throw new Error(`encoding ${svgPath} failed: ${err.stderr?.toString().trim() || err.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export function quorvaneArt({ fixed = {} }: { fixed?: Record<string, string> } = {}): Plugin {
  const artDir = resolve(__dirname);
  let config: ResolvedConfig;
  const testing = () => process.env.VITEST !== undefined;
  const cacheDir = () => join(config.root, "node_modules", ".cache", "quorvane-art");
  const fixedFiles = () =>
    Object.entries(fixed).flatMap(([folder, outFolder]) => {
      const dir = join(artDir, folder);
      if (!existsSync(dir)) return [];
      return readdirSync(dir)
        .filter((n) => n.endsWith(".svg"))
        .sort()
        .map((n) => ({ svg: join(dir, n), fileName: `${outFolder}/${basename(n, ".svg")}.webp` }));
    });

  return {
    name: "quorvane-art",
    enforce: "pre",
    configResolved(resolved) {
      config = resolved;
    },
    async resolveId(id, importer) {
      const m = QUERY.exec(id);
      if (!m) return null;
      const path = id.slice(0, m.index);
      const found = await this.resolve(path, importer, { skipSelf: true });
      return found ? `${found.id}?webp${m[1] ? `&width=${m[1]}` : ""}` : null;
    },
    load(id) {
      const m = QUERY.exec(id);
      if (!m) return null;
      const svg = id.slice(0, m.index);
      const name = `${basename(svg, ".svg")}.webp`;
      if (testing()) return `export default ${JSON.stringify(`/art/${name}`)};`;
      this.addWatchFile(svg);
      const bytes = encodeSvg(svg, { width: m[1] ? Number(m[1]) : undefined }, cacheDir());
      if (config.command === "serve") {
        return `export default ${JSON.stringify(`data:image/webp;base64,${bytes.toString("base64")}`)};`;
      }
      const ref = this.emitFile({ type: "asset", name, source: bytes });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
    generateBundle() {
      for (const { svg, fileName } of fixedFiles()) {
        this.emitFile({ type: "asset", fileName, source: encodeSvg(svg, {}, cacheDir()) });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = (req.url ?? "").split("?")[0].replace(/^\//, "");
        const file = fixedFiles().find((f) => f.fileName === path);
        if (!file) return next();
        res.setHeader("Content-Type", "image/webp");
        res.end(encodeSvg(file.svg, {}, cacheDir()));
      });
    },
  };
}
