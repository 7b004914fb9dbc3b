// "MC Unifont", the kit's font for Hangul and the other scripts that the game draws with GNU Unifont: a
// subset of Debian's fonts-unifont made when the interface is built, with pyftsubset (python3-fonttools,
// WOFF2 through python3-brotli). The build emits it at fonts/unifont-ko.woff2, with its licence text beside
// it at fonts/OFL-Unifont.txt and, the same text, at fonts/LICENSE-Unifont.txt. Unifont is under the SIL Open
// Font License 1.1 and, as the other choice, the GNU GPL 2 or later with the font embedding exception: the
// font says so in its own name table, which the text quotes, while Debian's copyright file names only the
// GPL, so the text carries both licences.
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
/** The text of the SIL Open Font License 1.1, beside this script. */
const OFL = "OFL-1.1.txt";
/** The file names under which the build ships the licence text. */
export const UNIFONT_LICENCE_FILES = ["fonts/OFL-Unifont.txt", "fonts/LICENSE-Unifont.txt"];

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

/** The source font's own copyright and licence entries (name ids 0, 13 and 14), one a line, read with ttx. */
function fontLicenceEntries(): string {
  let xml: string;
  try {
    xml = execFileSync("ttx", ["-q", "-t", "name", "-o", "-", SOURCE], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (e) {
    throw new Error(`reading Unifont's licence entries failed (ttx of python3-fonttools needed): ${(e as Error).message}`);
  }
  const entry = (id: number) =>
    new RegExp(`<namerecord nameID="${id}" platformID="3"[^>]*>([^<]*)</namerecord>`).exec(xml)?.[1].trim() ?? "";
  const text = (s: string) => s.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&amp;/g, "&");
  return [0, 13, 14].map(entry).filter((s) => s !== "").map(text).join("\n");
}

/** The licence text shipped beside the subset; `here` is the folder of this script. */
export function unifontLicence(here: string): string {
  return [
    `MC Unifont (fonts/unifont-ko.woff2) is a subset of GNU Unifont, made from Debian's fonts-unifont ${packageVersion()}`,
    `(unifont.otf) with pyftsubset, keeping ${UNIFONT_RANGES.join(", ")}. The Debian package and the`,
    "interface's build script (ui/fonts/unifontPlugin.ts) are its source.",
    "",
    "The font's own copyright and licence entries:",
    "",
    fontLicenceEntries(),
    "",
    "The SIL Open Font License, Version 1.1, follows; then the package's copyright file and the GNU GPL it names.",
    "",
    readFileSync(join(here, OFL), "utf8"),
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
      const licence = unifontLicence(join(config.root, "fonts"));
      for (const fileName of UNIFONT_LICENCE_FILES) this.emitFile({ type: "asset", fileName, source: licence });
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
