// Small readers for the community's answers as the views take them (goods, orders, the price list, a sale's
// answer, inventory entries, auctions and the wallet, gacha pools and pulls, the economy figures, the RPG
// character, quests and dungeons): each field is taken only in the shape the view draws, so a record sent in
// another shape shows as missing instead of breaking the page.

/** A finite number, or null. */
export const numberOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** A finite number, or the fallback. */
export const numberOr = (v: unknown, fallback: number): number => numberOrNull(v) ?? fallback;

/** A text, or the fallback ("" when none is given). */
export const textOr = (v: unknown, fallback = ""): string => (typeof v === "string" ? v : fallback);

/** A text, or null. */
export const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** An object's own fields, or null for anything that is not an object (a list included). */
export const recordOrNull = (v: unknown): Record<string, unknown> | null =>
  typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;

/** An object's own fields, or none for anything that is not an object. */
export const fieldsOf = (v: unknown): Record<string, unknown> => recordOrNull(v) ?? {};

/** An id as text: the community's ids are texts, a number is written out, anything else is "". */
export const idText = (v: unknown): string => (typeof v === "number" && Number.isFinite(v) ? String(v) : textOr(v));

/** The entries of a list that are objects, each as its fields; anything but a list has none. */
export const entriesOf = (v: unknown): Record<string, unknown>[] =>
  Array.isArray(v) ? v.map(recordOrNull).filter((e): e is Record<string, unknown> => e !== null) : [];

/**
 * The keys of a list's items for the renderer, one per id and all distinct: an item's id ("id:" and the id; a
 * later item with the same id gets its count in the list, "id2:", "id3:" …), or its place in the list when it
 * has none ("at:" and the place).
 */
export function rowKeys(ids: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return ids.map((id, index) => {
    if (!id) return `at:${index}`;
    const n = (seen.get(id) ?? 0) + 1;
    seen.set(id, n);
    return n === 1 ? `id:${id}` : `id${n}:${id}`;
  });
}

/** The list under `key` of an answer, or an empty list. */
export const listOf = (answer: unknown, key: string): unknown[] => {
  const v = fieldsOf(answer)[key];
  return Array.isArray(v) ? v : [];
};

/** The value a table holds under its own key, or undefined (never an inherited member such as "toString"). */
export const ownEntry = <T,>(table: Readonly<Record<string, T>>, key: unknown): T | undefined =>
  typeof key === "string" && Object.hasOwn(table, key) ? table[key] : undefined;
