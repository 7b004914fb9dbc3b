// The game's formatted text: section-sign codes and JSON text components, parsed into one component
// tree and flattened into styled runs. The work is bounded: nesting deeper than TEXT_LIMITS.depth is cut
// to its plain text, and no text yields more than TEXT_LIMITS.chars characters or TEXT_LIMITS.runs runs.
import { formatTemplate } from "./template";

export interface TextComponent {
  text: string;
  color?: string;
  bold?: boolean;
  italic?: boolean;
  underlined?: boolean;
  strikethrough?: boolean;
  obfuscated?: boolean;
  translate?: string;
  with?: unknown[];
  extra?: TextComponent[];
}

export interface StyledRun {
  text: string;
  /** 0xRRGGBB */
  color: number;
  bold: boolean;
  italic: boolean;
  underlined: boolean;
  strikethrough: boolean;
  obfuscated: boolean;
}

export const TEXT_LIMITS = {
  /** Levels of nesting kept with their styles; deeper parts keep only their text. */
  depth: 16,
  /** Characters of shown text per value; longer text is cut. */
  chars: 4096,
  /** Styled runs per value; the text after the last one joins it. */
  runs: 256,
  /** Source texts longer than this are shown as their plain text only. */
  source: 65536,
};

export const NAMED_COLORS: Record<string, number> = {
  black: 0x000000,
  dark_blue: 0x0000aa,
  dark_green: 0x00aa00,
  dark_aqua: 0x00aaaa,
  dark_red: 0xaa0000,
  dark_purple: 0xaa00aa,
  gold: 0xffaa00,
  gray: 0xaaaaaa,
  dark_gray: 0x555555,
  blue: 0x5555ff,
  green: 0x55ff55,
  aqua: 0x55ffff,
  red: 0xff5555,
  light_purple: 0xff55ff,
  yellow: 0xffff55,
  white: 0xffffff,
};

const COLOR_CODES = "0123456789abcdef";
const CODE_NAMES = Object.keys(NAMED_COLORS);
const FORMAT_CODES: Record<string, keyof TextComponent> = {
  k: "obfuscated",
  l: "bold",
  m: "strikethrough",
  n: "underlined",
  o: "italic",
};

export const MC_TEXT_COLORS = { default: 0xffffff, containerTitle: 0x404040, buttonDisabled: 0xa0a0a0 } as const;

/** A colour name or "#RRGGBB" as a number; anything else (also "reset") is no colour. */
export function parseTextColor(color: string | undefined): number | null {
  if (!color) return null;
  if (/^#[0-9a-fA-F]{6}$/.test(color)) return parseInt(color.slice(1), 16);
  return Object.hasOwn(NAMED_COLORS, color) ? NAMED_COLORS[color] : null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The text of a JSON value and everything below it, without styles, at most `limit` characters. */
function plainTextOf(value: unknown, limit: number): string {
  let out = "";
  const stack: unknown[] = [value];
  while (stack.length > 0 && out.length < limit) {
    const v = stack.pop();
    if (typeof v === "string") out += v;
    else if (typeof v === "number" || typeof v === "boolean") out += String(v);
    else if (Array.isArray(v)) for (let i = v.length - 1; i >= 0; i--) stack.push(v[i]);
    else if (isObject(v)) {
      if (Array.isArray(v.extra)) for (let i = v.extra.length - 1; i >= 0; i--) stack.push(v.extra[i]);
      if (typeof v.text === "string") stack.push(v.text);
      else if (typeof v.translate === "string") stack.push(v.translate);
    }
  }
  return out.slice(0, limit);
}

/** A JSON value as a component; below the depth limit only the plain text is kept. */
export function normalizeComponent(value: unknown, depth = 0): TextComponent {
  if (depth >= TEXT_LIMITS.depth) return { text: plainTextOf(value, TEXT_LIMITS.chars) };
  if (typeof value === "string") return { text: value };
  if (typeof value === "number" || typeof value === "boolean") return { text: String(value) };
  if (Array.isArray(value)) {
    if (value.length === 0) return { text: "" };
    const [first, ...rest] = value.map((v) => normalizeComponent(v, depth + 1));
    return { ...first, extra: [...(first.extra ?? []), ...rest] };
  }
  if (!isObject(value)) return { text: "" };
  const out: TextComponent = { text: typeof value.text === "string" ? value.text : "" };
  if (typeof value.color === "string") out.color = value.color;
  for (const flag of ["bold", "italic", "underlined", "strikethrough", "obfuscated"] as const) {
    if (typeof value[flag] === "boolean") out[flag] = value[flag] as boolean;
  }
  if (typeof value.translate === "string") out.translate = value.translate;
  if (Array.isArray(value.with)) out.with = value.with;
  if (Array.isArray(value.extra)) out.extra = value.extra.map((e) => normalizeComponent(e, depth + 1));
  return out;
}

/** Section-sign text as a component with one child per run. */
export function parseSectionText(text: string): TextComponent {
  const runs: TextComponent[] = [];
  let buffer = "";
  let style: Omit<TextComponent, "text"> = {};
  const flush = () => {
    if (buffer !== "") runs.push({ text: buffer, ...style });
    buffer = "";
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch !== "§" || i === text.length - 1) {
      buffer += ch;
      continue;
    }
    // the code is one character, read by code point: one outside the BMP is consumed whole
    const codeChar = String.fromCodePoint(text.codePointAt(i + 1)!);
    const code = codeChar.toLowerCase();
    if (code === "x" && /^(§[0-9a-fA-F]){6}/.test(text.slice(i + 2, i + 14))) {
      flush();
      let hex = "";
      for (let k = 0; k < 6; k++) hex += text[i + 3 + 2 * k];
      style = { color: "#" + hex };
      i += 13;
      continue;
    }
    i += codeChar.length;
    const colour = COLOR_CODES.indexOf(code);
    if (colour >= 0) {
      flush();
      style = { color: CODE_NAMES[colour] };
    } else if (code === "r") {
      flush();
      style = {};
    } else if (Object.hasOwn(FORMAT_CODES, code)) {
      flush();
      style = { ...style, [FORMAT_CODES[code]]: true };
    }
  }
  flush();
  return { text: "", extra: runs };
}

const SECTION_CODE = /§(?:x(?:§[0-9a-fA-F]){6}|[\s\S])/gu;

/** A text as a component: JSON when it looks like JSON and parses, section-sign text otherwise. */
export function parseTextComponent(text: string): TextComponent {
  const head = text.trimStart()[0];
  const looksJson = head === "{" || head === "[" || head === '"';
  if (text.length > TEXT_LIMITS.source) {
    if (looksJson) {
      try {
        return { text: plainTextOf(JSON.parse(text), TEXT_LIMITS.chars) };
      } catch {
        // not JSON: the section-sign text below
      }
    }
    return { text: text.slice(0, TEXT_LIMITS.chars * 2).replace(SECTION_CODE, "").slice(0, TEXT_LIMITS.chars) };
  }
  if (looksJson) {
    try {
      return normalizeComponent(JSON.parse(text));
    } catch {
      // shown as written
    }
  }
  return parseSectionText(text);
}

export interface FlattenOptions {
  color?: number;
  italic?: boolean;
  translate?: (key: string) => string | null;
}

type Style = Omit<StyledRun, "text">;
const FLAGS = ["bold", "italic", "underlined", "strikethrough", "obfuscated"] as const;

/** The styled runs of a text or component, depth first, equal neighbours merged. */
export function flattenText(value: string | TextComponent, options: FlattenOptions = {}): StyledRun[] {
  return flattenWithin(value, options, 0);
}

function flattenWithin(value: string | TextComponent, options: FlattenOptions, depth: number): StyledRun[] {
  const root = typeof value === "string" ? parseTextComponent(value) : value;
  const base: Style = {
    color: options.color ?? MC_TEXT_COLORS.default,
    bold: false,
    italic: options.italic ?? false,
    underlined: false,
    strikethrough: false,
    obfuscated: false,
  };
  const runs: StyledRun[] = [];
  let budget = TEXT_LIMITS.chars;
  const append = (text: string, style: Style) => {
    if (text === "" || budget <= 0) return;
    const cut = text.length > budget ? text.slice(0, budget) : text;
    budget -= cut.length;
    const last = runs[runs.length - 1];
    if (last && (runs.length >= TEXT_LIMITS.runs || FLAGS.every((f) => last[f] === style[f]) && last.color === style.color)) {
      last.text += cut;
    } else {
      runs.push({ text: cut, ...style });
    }
  };
  const walk = (c: TextComponent, parent: Style, level: number) => {
    if (budget <= 0) return;
    if (level + depth >= TEXT_LIMITS.depth) {
      append(plainTextOf(c, budget), parent);
      return;
    }
    const style: Style = { ...parent };
    style.color = c.color === "reset" ? base.color : (parseTextColor(c.color) ?? parent.color);
    for (const f of FLAGS) if (typeof c[f] === "boolean") style[f] = c[f] as boolean;
    let text = typeof c.text === "string" ? c.text : "";
    if (text === "" && typeof c.translate === "string") {
      const template = options.translate?.(c.translate) ?? c.translate;
      const args = (c.with ?? []).map((a) =>
        flattenWithin(normalizeComponent(a, level + depth + 1), options, level + depth + 1)
          .map((r) => r.text)
          .join(""),
      );
      text = formatTemplate(template, args);
    }
    append(text, style);
    for (const child of c.extra ?? []) walk(child, style, level + 1);
  };
  walk(root, base, 0);
  return runs;
}

/** The plain text of a value's runs. */
export function plainText(value: string | TextComponent, options: FlattenOptions = {}): string {
  return flattenText(value, options)
    .map((r) => r.text)
    .join("");
}
