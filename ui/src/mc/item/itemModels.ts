// Which block and item models an item's definition needs, loading them with their parents, and the
// lighting an icon takes from them. Pure apart from the JSON reader handed in, so tests give files directly.
import { splitResourceId } from "../text/language";

/** Reads one JSON file of the client by its path under the jar; rejects or gives null when it is missing. */
export type JsonReader = (path: string) => Promise<unknown>;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** A resource id with its namespace ("minecraft" when it has none). */
export function namespacedId(id: string): string {
  const [ns, path] = splitResourceId(id);
  return `${ns}:${path}`;
}

const typeOf = (o: Record<string, unknown>) => (typeof o.type === "string" ? o.type.replace(/^minecraft:/, "") : "");

/** Every model id an item definition names: "model" of plain models, "base" of special ones, at any depth. */
export function definitionModelIds(definition: unknown): string[] {
  const found: string[] = [];
  const walk = (v: unknown) => {
    if (Array.isArray(v)) return v.forEach(walk);
    if (!isObject(v)) return;
    const type = typeOf(v);
    if (type === "model" && typeof v.model === "string") found.push(v.model);
    if (type === "special" && typeof v.base === "string") found.push(v.base);
    for (const value of Object.values(v)) if (typeof value === "object") walk(value);
  };
  walk(definition);
  return found;
}

export const itemDefinitionPath = (id: string) => {
  const [ns, path] = splitResourceId(id);
  return `assets/${ns}/items/${path}.json`;
};

export const modelPath = (id: string) => {
  const [ns, path] = splitResourceId(id);
  return `assets/${ns}/models/${path}.json`;
};

/**
 * Loads each model id with its parent chain into `into` (namespaced id → raw JSON). A model already on the
 * chain being followed ends it, and so does a "builtin/" id; a model that cannot be read is left out.
 */
export async function loadModelChains(ids: readonly string[], read: JsonReader, into: Map<string, unknown>): Promise<void> {
  const follow = async (raw: string, chain: Set<string>): Promise<void> => {
    const id = namespacedId(raw);
    if (chain.has(id) || splitResourceId(id)[1].startsWith("builtin/")) return;
    chain.add(id);
    let json = into.get(id);
    if (json === undefined) {
      json = await Promise.resolve(read(modelPath(id))).catch(() => null);
      if (!isObject(json)) return;
      into.set(id, json);
    }
    const parent = (json as Record<string, unknown>).parent;
    if (typeof parent === "string") await follow(parent, chain);
  };
  await Promise.all(ids.map((id) => follow(id, new Set())));
}

const GUI_LIGHT_STEPS = 32;

/**
 * Flat (front) lighting for an icon: at least one block model was asked for and each of them says "front"
 * with the first "gui_light" along its parents; a missing model or a chain without the key says no.
 */
export function frontLit(asked: readonly string[], models: ReadonlyMap<string, unknown>): boolean {
  if (asked.length === 0) return false;
  return asked.every((start) => {
    let id: string | null = namespacedId(start);
    for (let step = 0; id !== null && step < GUI_LIGHT_STEPS; step++) {
      const model = models.get(id);
      if (!isObject(model)) return false;
      if (typeof model.gui_light === "string") return model.gui_light === "front";
      id = typeof model.parent === "string" ? namespacedId(model.parent) : null;
    }
    return false;
  });
}
