// The game's Korean language file (lang/ko_kr.json through the scheme) as a dictionary of item and
// enchantment names, with readable fallbacks when it is missing.
import { loadAssetJson } from "../asset/assetClient";
import { formatTemplate } from "./template";

export interface McLanguage {
  loaded: boolean;
  get(key: string): string | null;
  format(key: string, args: readonly unknown[], fallback: string): string;
  itemName(id: string): string;
  enchantmentName(id: string): string;
  enchantmentLevel(level: number): string;
}

/** [namespace, path] of a resource id; the namespace is "minecraft" when it is empty or missing. */
export function splitResourceId(id: string): [string, string] {
  const colon = id.indexOf(":");
  if (colon < 0) return ["minecraft", id];
  return [colon === 0 ? "minecraft" : id.slice(0, colon), id.slice(colon + 1)];
}

/** "minecraft:diamond_sword" → "Diamond Sword": the path after its last "/", in capitalised words. */
export function humanizeId(id: string): string {
  const path = splitResourceId(id)[1];
  return path
    .slice(path.lastIndexOf("/") + 1)
    .split("_")
    .filter((p) => p !== "")
    .map((p) => p[0].toUpperCase() + p.slice(1))
    .join(" ");
}

const ROMAN: [number, string][] = [
  [1000, "M"], [900, "CM"], [500, "D"], [400, "CD"], [100, "C"], [90, "XC"],
  [50, "L"], [40, "XL"], [10, "X"], [9, "IX"], [5, "V"], [4, "IV"], [1, "I"],
];

export function romanNumeral(n: number): string {
  if (!Number.isInteger(n) || n < 1 || n > 3999) return String(n);
  let out = "";
  let rest = n;
  for (const [value, letters] of ROMAN) {
    while (rest >= value) {
      out += letters;
      rest -= value;
    }
  }
  return out;
}

export function createLanguage(dictionary: Record<string, unknown> | null): McLanguage {
  const get = (key: string): string | null => {
    if (!dictionary || !Object.hasOwn(dictionary, key)) return null;
    const v = dictionary[key];
    return typeof v === "string" ? v : null;
  };
  return {
    loaded: dictionary !== null,
    get,
    format: (key, args, fallback) => formatTemplate(get(key) ?? fallback, args),
    itemName(id) {
      const [ns, path] = splitResourceId(id);
      return get(`item.${ns}.${path}`) ?? get(`block.${ns}.${path}`) ?? humanizeId(id);
    },
    enchantmentName(id) {
      const [ns, path] = splitResourceId(id.toLowerCase());
      return get(`enchantment.${ns}.${path}`) ?? humanizeId(path);
    },
    enchantmentLevel: (level) => get(`enchantment.level.${level}`) ?? romanNumeral(level),
  };
}

export const EMPTY_LANGUAGE: McLanguage = createLanguage(null);

let language: Promise<McLanguage> | null = null;

/** The Korean dictionary, read once per page; a failed read gives the empty one and is tried again next time. */
export function loadLanguage(): Promise<McLanguage> {
  language ??= loadAssetJson("lang/ko_kr.json").then((json) => {
    if (typeof json !== "object" || json === null || Array.isArray(json)) throw new Error("not a dictionary");
    return createLanguage(json as Record<string, unknown>);
  });
  const mine = language;
  return mine.catch(() => {
    if (language === mine) language = null;
    return EMPTY_LANGUAGE;
  });
}
