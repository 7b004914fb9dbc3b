// "MC Unifont", the kit's font for Hangul and the other scripts that the game draws with GNU Unifont: a
// subset of Debian's fonts-unifont made when the interface is built, with pyftsubset (python3-fonttools,
// WOFF2 through python3-brotli). The build emits it at fonts/unifont-ko.woff2, with the package's licence
// texts beside it at fonts/LICENSE-Unifont.txt.
//
// The subset is cached under node_modules/.cache by the hash of the source font and the ranges, so a
// build subsets only once. Unit tests (Vitest) emit nothing.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Plugin, ResolvedConfig } from "vite";

const SOURCE = "/usr/share/fonts/opentype/unifont/unifont.otf";
const COPYRIGHT = "/usr/share/doc/fonts-unifont/copyright";
const GPL2 = "/usr/share/common-licenses/GPL-2";

/** Basic Latin to Latin Extended-A, Hangul Jamo, punctuation, arrows, CJK symbols, Hangul syllables. */
export const UNIFONT_RANGES = [
  "U+0020-007E", "U+00A0-00FF", "U+0100-017F", // Latin, Latin-1, Latin Extended-A
  "U+1100-11FF", "U+3130-318F", "U+A960-A97F", "U+D7B0-D7FF", // Hangul Jamo and its extensions
  "U+2000-206F", // general punctuation
  "U+2190-21FF", // arrows
  "U+3000-303F", // CJK symbols and punctuation
  "U+AC00-D7A3", // Hangul syllables
];

function need(path: string, pkg: string): string {
  if (!existsSync(path)) throw new Error(`${path} is needed to build MC Unifont: install the Debian package ${pkg} (scripts/install-deps)`);
  return path;
}

function packageVersion(): string {
  try {
    return execFileSync("dpkg-query", ["-W", "-f=${Version}", "fonts-unifont"], { encoding: "utf8" }).trim();
  } catch {
    return "unknown";
  }
}

/** The WOFF2 subset (cached). */
export function subsetUnifont(cacheDir?: string): Buffer {
  const source = readFileSync(need(SOURCE, "fonts-unifont"));
  const key = createHash("sha256").update(source).update(UNIFONT_RANGES.join(",")).digest("hex");
  const cached = cacheDir ? join(cacheDir, `${key}.woff2`) : null;
  if (cached && existsSync(cached)) return readFileSync(cached);
  const work = mkdtempSync(join(tmpdir(), "qv-unifont-"));
  try {
    const out = join(work, "unifont-ko.woff2");
    execFileSync(
      "pyftsubset",
      [SOURCE, `--unicodes=${UNIFONT_RANGES.join(",")}`, "--flavor=woff2", "--layout-features=", "--no-hinting",
       "--no-prune-unicode-ranges", "--name-IDs=*", "--name-legacy", `--output-file=${out}`],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    const bytes = readFileSync(out);
    if (cached) {
      mkdirSync(cacheDir!, { recursive: true });
      writeFileSync(cached, bytes);
    }
    return bytes;
  } catch (e) {
    const err = e as { stderr?: Buffer; message: string };
    throw new Error(`subsetting Unifont failed (python3-fonttools and python3-brotli needed): ${err.stderr?.toString().trim() || err.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export function unifontLicence(): string {
  return [
    `MC Unifont (fonts/unifont-ko.woff2) is a subset of GNU Unifont, made from Debian's fonts-unifont ${packageVersion()}`,
    `(unifont.otf) with pyftsubset, keeping ${UNIFONT_RANGES.join(", ")}. The Debian package and the`,
    "interface's build script (ui/fonts/unifontPlugin.ts) are its source. The package's copyright file and the",
    "licence it names follow.",
    "",
    readFileSync(need(COPYRIGHT, "fonts-unifont"), "utf8"),
    "",
    readFileSync(need(GPL2, "base-files"), "utf8"),
  ].join("\n");
}

export function mcUnifont(): Plugin {
  let config: ResolvedConfig;
  return {
    name: "quorvane-mc-unifont",
    configResolved(resolved) {
      config = resolved;
    },
    generateBundle() {
      if (process.env.VITEST !== undefined) return;
      const cacheDir = join(config.root, "node_modules", ".cache", "quorvane-unifont");
      this.emitFile({ type: "asset", fileName: "fonts/unifont-ko.woff2", source: subsetUnifont(cacheDir) });
      this.emitFile({ type: "asset", fileName: "fonts/LICENSE-Unifont.txt", source: unifontLicence() });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if ((req.url ?? "").split("?")[0] !== "/fonts/unifont-ko.woff2") return next();
        res.setHeader("Content-Type", "font/woff2");
        res.end(subsetUnifont(join(config.root, "node_modules", ".cache", "quorvane-unifont")));
      });
    },
  };
}
