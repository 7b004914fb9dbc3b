// Draws the mascot, Lunet, in each of her moods as an SVG file beside this script:
//   node ui/art/mascot/draw-moods.mjs
// One body, and per mood the eyes, the mouth and a few marks around her. Original artwork of the launcher.
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const INK = "#2b2440";
const SKIN = "#f7ecdc";
const BLUSH = "#f4a6b8";
const RIBBON = "#e5484d";
const HAIR = "#3a3060";

const body = `
  <path d="M30 44 22 14 50 32Z M98 44 106 14 78 32Z" fill="${SKIN}" stroke="${INK}" stroke-width="3" stroke-linejoin="round"/>
  <path d="M31 38 27 22 42 32Z M97 38 101 22 86 32Z" fill="${BLUSH}"/>
  <ellipse cx="64" cy="72" rx="46" ry="42" fill="${SKIN}" stroke="${INK}" stroke-width="3"/>
  <path d="M20 62 Q26 30 64 30 Q102 30 108 62 Q96 48 84 52 Q76 40 64 48 Q52 40 44 52 Q32 48 20 62Z" fill="${HAIR}"/>
  <path d="M52 24 L64 31 L76 24 L74 38 L64 33 L54 38Z" fill="${RIBBON}" stroke="${INK}" stroke-width="2" stroke-linejoin="round"/>
  <ellipse cx="38" cy="86" rx="8" ry="5" fill="${BLUSH}" opacity=".8"/>
  <ellipse cx="90" cy="86" rx="8" ry="5" fill="${BLUSH}" opacity=".8"/>`;

const line = (d, w = 3) => `<path d="${d}" fill="none" stroke="${INK}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
const dot = (x, y, r = 5) => `<circle cx="${x}" cy="${y}" r="${r}" fill="${INK}"/><circle cx="${x + 1.6}" cy="${y - 1.8}" r="1.6" fill="#fff"/>`;

const moods = {
  happy: [line("M40 74 Q47 65 54 74"), line("M74 74 Q81 65 88 74"), `<path d="M54 88 Q64 100 74 88Z" fill="${RIBBON}" stroke="${INK}" stroke-width="2.5" stroke-linejoin="round"/>`],
  sleepy: [line("M40 75 Q47 79 54 75"), line("M74 75 Q81 79 88 75"), `<ellipse cx="64" cy="92" rx="4" ry="3" fill="${INK}"/>`,
    `<text x="98" y="34" font-family="sans-serif" font-weight="700" font-size="16" fill="${INK}">z</text><text x="108" y="20" font-family="sans-serif" font-weight="700" font-size="12" fill="${INK}">z</text>`],
  sad: [dot(47, 74), dot(81, 74), line("M38 64 L52 67"), line("M90 64 L76 67"), line("M55 95 Q64 87 73 95"),
    `<path d="M88 82 Q92 90 88 94 Q84 90 88 82Z" fill="#7cc4f4" stroke="${INK}" stroke-width="1.5"/>`],
  angry: [dot(47, 76), dot(81, 76), line("M37 64 L54 70", 3.5), line("M91 64 L74 70", 3.5), line("M54 95 Q64 88 74 95"),
    line("M100 38 l8 -8 M104 44 l10 -2 M98 30 l2 -10", 2.5)],
  surprised: [`<circle cx="47" cy="74" r="7" fill="#fff" stroke="${INK}" stroke-width="2.5"/>${dot(47, 74, 3.5)}`,
    `<circle cx="81" cy="74" r="7" fill="#fff" stroke="${INK}" stroke-width="2.5"/>${dot(81, 74, 3.5)}`,
    `<ellipse cx="64" cy="94" rx="6" ry="7" fill="${INK}"/>`, line("M104 22 v14 M104 42 v1", 4)],
  thinking: [dot(49, 72), dot(83, 70), line("M40 62 L54 60"), line("M74 58 L88 60"), line("M58 92 L70 90"),
    `<circle cx="98" cy="36" r="3" fill="${INK}"/><circle cx="106" cy="26" r="4" fill="${INK}"/><circle cx="116" cy="14" r="5" fill="${INK}"/>`],
  eating: [line("M40 74 Q47 66 54 74"), line("M74 74 Q81 66 88 74"),
    `<path d="M64 82 L78 104 L50 104Z" fill="#fff" stroke="${INK}" stroke-width="2.5" stroke-linejoin="round"/><rect x="56" y="96" width="16" height="8" fill="${INK}"/>`],
  fighting: [dot(47, 76), dot(81, 76), line("M38 66 L54 70", 3.5), line("M90 66 L74 70", 3.5), line("M56 93 L72 93"),
    `<path d="M100 100 L122 64" stroke="#c9d3e6" stroke-width="5" stroke-linecap="round"/><path d="M96 94 L108 102" stroke="${INK}" stroke-width="4" stroke-linecap="round"/>`],
  bored: [`<path d="M40 72 h14 M74 72 h14" stroke="${INK}" stroke-width="3" stroke-linecap="round"/>`, `<path d="M42 73 a5 4 0 0 0 10 0Z M76 73 a5 4 0 0 0 10 0Z" fill="${INK}"/>`, line("M56 93 H72")],
  hero: [`<path d="M47 66 l3 6 6 1 -4.5 4 1 6 -5.5 -3 -5.5 3 1 -6 -4.5 -4 6 -1Z M81 66 l3 6 6 1 -4.5 4 1 6 -5.5 -3 -5.5 3 1 -6 -4.5 -4 6 -1Z" fill="#f2b336" stroke="${INK}" stroke-width="1.5" stroke-linejoin="round"/>`,
    `<path d="M54 88 Q64 100 74 88Z" fill="${RIBBON}" stroke="${INK}" stroke-width="2.5" stroke-linejoin="round"/>`,
    `<path d="M12 40 l2 5 5 2 -5 2 -2 5 -2 -5 -5 -2 5 -2Z M112 46 l2 5 5 2 -5 2 -2 5 -2 -5 -5 -2 5 -2Z M108 10 l1.5 4 4 1.5 -4 1.5 -1.5 4 -1.5 -4 -4 -1.5 4 -1.5Z" fill="#f2b336"/>`],
};

const here = dirname(fileURLToPath(import.meta.url));
for (const [mood, parts] of Object.entries(moods)) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="400" height="400">${body}\n  ${parts.join("\n  ")}\n</svg>\n`;
  writeFileSync(join(here, `lunet-${mood}.svg`), svg);
}
