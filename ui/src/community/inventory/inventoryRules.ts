// The player's last inventory report turned into what the inventory page draws: the 36 slots, the worn
// armour, the hands, the armour points for the status bars, slot labels and the grid's key moves.
import { type McItem, type McRarity, normalizeItemId, splitResourceId } from "../../mc";
import { entriesOf, fieldsOf, listOf, ownEntry, textOr } from "../shared/read";

export const INVENTORY_SLOT_COUNT = 36;
export const HOTBAR_SLOT_COUNT = 9;
export const GRID_COLUMNS = 9;

export type ArmorPart = "head" | "chest" | "legs" | "feet";
type Piece = "helmet" | "chestplate" | "leggings" | "boots";

/** An item of a snapshot as the game server reports it; only what the page reads is typed. */
export interface ItemEntry {
  slot?: unknown;
  type?: unknown;
  amount?: unknown;
  maxDurability?: unknown;
  durability?: unknown;
  enchantments?: unknown;
  displayName?: unknown;
  rarity?: unknown;
  dyedColor?: unknown;
  trim?: unknown;
  plain?: unknown;
}

export interface Snapshot {
  serverId: string;
  serverName: string;
  updatedAt: string;
  gameMode: string;
  inventory?: (ItemEntry | null)[];
  armor?: (ItemEntry | null)[];
  offHand?: ItemEntry | null;
  heldSlot?: unknown;
  maxHealth: number;
  health: number;
  foodLevel: number;
  level: number;
  xpProgress: number;
}

export interface InventoryView {
  slots: (McItem | null)[];
  armor: Record<ArmorPart, McItem | null>;
  offHand: McItem | null;
  heldSlot: number | null;
  mainHand: McItem | null;
}

export const EMPTY_INVENTORY_VIEW: InventoryView = Object.freeze({
  slots: Array<McItem | null>(INVENTORY_SLOT_COUNT).fill(null),
  armor: { head: null, chest: null, legs: null, feet: null },
  offHand: null,
  heldSlot: null,
  mainHand: null,
});

const PIECE_OF: Record<ArmorPart, Piece> = { head: "helmet", chest: "chestplate", legs: "leggings", feet: "boots" };

export const ARMOR_POINTS: Record<string, Record<Piece, number>> = {
  leather: { helmet: 1, chestplate: 3, leggings: 2, boots: 1 },
  copper: { helmet: 2, chestplate: 4, leggings: 3, boots: 1 },
  chainmail: { helmet: 2, chestplate: 5, leggings: 4, boots: 1 },
  iron: { helmet: 2, chestplate: 6, leggings: 5, boots: 2 },
  golden: { helmet: 2, chestplate: 5, leggings: 3, boots: 1 },
  diamond: { helmet: 3, chestplate: 8, leggings: 6, boots: 3 },
  netherite: { helmet: 3, chestplate: 8, leggings: 6, boots: 3 },
};
const SPECIAL_PIECES: Record<string, { piece: Piece; points: number }> = { turtle_helmet: { piece: "helmet", points: 2 } };

/** The equipment column, top to bottom: the part, its empty-slot sprite and its label. */
export const EQUIPMENT_SLOT_LABELS: ReadonlyArray<{ part: ArmorPart; placeholder: string; label: string }> = [
  { part: "head", placeholder: "helmet", label: "머리" },
  { part: "chest", placeholder: "chestplate", label: "몸" },
  { part: "legs", placeholder: "leggings", label: "다리" },
  { part: "feet", placeholder: "boots", label: "발" },
];

const isSlotIn = (v: unknown, lo: number, hi: number): v is number => Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;
const RARITIES: ReadonlySet<string> = new Set(["common", "uncommon", "rare", "epic"]);

export function toMcItem(entry: ItemEntry | null | undefined): McItem | null {
  if (!entry) return null;
  const id = normalizeItemId(typeof entry.type === "string" ? entry.type : null);
  if (!id) return null;
  const amount = typeof entry.amount === "number" && Number.isFinite(entry.amount) ? Math.trunc(entry.amount) : 0;
  const item: McItem = { id, count: Math.max(1, amount) };
  const max = typeof entry.maxDurability === "number" && Number.isFinite(entry.maxDurability) ? entry.maxDurability : 0;
  if (max > 0 && typeof entry.durability === "number" && Number.isFinite(entry.durability)) {
    item.maxDamage = max;
    item.damage = Math.min(max, Math.max(0, max - entry.durability));
  }
  const enchantments = enchantmentsOf(entry.enchantments);
  if (enchantments.length > 0) item.enchantments = enchantments;
  if (typeof entry.displayName === "string" && entry.displayName) item.customName = entry.displayName;
  if (typeof entry.rarity === "string" && RARITIES.has(entry.rarity.toLowerCase())) item.rarity = entry.rarity.toLowerCase() as McRarity;
  if (typeof entry.dyedColor === "number" && Number.isFinite(entry.dyedColor)) item.dyedColor = entry.dyedColor;
  const trim = trimOf(entry.trim);
  if (trim) item.trim = trim;
  return item;
}

/** The enchantments that have a text id and a numeric level; any other entry is left out. */
function enchantmentsOf(list: unknown): NonNullable<McItem["enchantments"]> {
  if (!Array.isArray(list)) return [];
  const out: NonNullable<McItem["enchantments"]> = [];
  for (const e of list) {
    const { id, level } = fieldsOf(e);
    if (typeof id === "string" && typeof level === "number" && Number.isFinite(level)) out.push({ id, level });
  }
  return out;
}

/** A trim only when both its material and its pattern are texts. */
function trimOf(v: unknown): McItem["trim"] | null {
  const { material, pattern } = fieldsOf(v);
  return typeof material === "string" && typeof pattern === "string" ? { material, pattern } : null;
}

/**
 * The snapshots of an inventory answer (none without a linked account), each read in the shapes the page
 * draws: texts as texts ("" otherwise), lists as lists; entries that are no objects are left out.
 */
export function snapshotsOf(answer: unknown): Snapshot[] {
  if (fieldsOf(answer).hasMcLink !== true) return [];
  const out: Snapshot[] = [];
  for (const s of entriesOf(listOf(answer, "snapshots"))) {
    out.push({
      ...(s as unknown as Snapshot),
      serverId: textOr(s.serverId),
      serverName: textOr(s.serverName),
      updatedAt: textOr(s.updatedAt),
      gameMode: textOr(s.gameMode),
      inventory: listOf(s, "inventory") as Snapshot["inventory"],
      armor: listOf(s, "armor") as Snapshot["armor"],
    });
  }
  return out;
}

export function snapshotView(snapshot: Snapshot | null | undefined): InventoryView {
  if (!snapshot) return EMPTY_INVENTORY_VIEW;
  const slots = Array<McItem | null>(INVENTORY_SLOT_COUNT).fill(null);
  for (const entry of snapshot.inventory ?? []) {
    if (entry && isSlotIn(entry.slot, 0, INVENTORY_SLOT_COUNT - 1)) slots[entry.slot] = toMcItem(entry);
  }
  const armor = snapshot.armor ?? [];
  const heldSlot = isSlotIn(snapshot.heldSlot, 0, HOTBAR_SLOT_COUNT - 1) ? snapshot.heldSlot : null;
  return {
    slots,
    armor: { feet: toMcItem(armor[0]), legs: toMcItem(armor[1]), chest: toMcItem(armor[2]), head: toMcItem(armor[3]) },
    offHand: toMcItem(snapshot.offHand),
    heldSlot,
    mainHand: heldSlot === null ? null : slots[heldSlot],
  };
}

/** Armour points of one worn item on one part: 0 for anything that is not that part's armour piece. */
export function armorPointsOf(id: string, part: ArmorPart): number {
  const [namespace, path] = splitResourceId(id.trim().toLowerCase());
  if (namespace !== "minecraft") return 0;
  const piece = PIECE_OF[part];
  const special = ownEntry(SPECIAL_PIECES, path);
  if (special) return special.piece === piece ? special.points : 0;
  const m = /^([a-z_]+)_(helmet|chestplate|leggings|boots)$/.exec(path);
  if (!m || m[2] !== piece) return 0;
  return ownEntry(ARMOR_POINTS, m[1])?.[piece] ?? 0;
}

export function totalArmorPoints(armor: InventoryView["armor"]): number {
  let sum = 0;
  for (const part of ["head", "chest", "legs", "feet"] as const) {
    const item = armor[part];
    if (item) sum += armorPointsOf(item.id, part);
  }
  return sum;
}

// ---- selection keys: "slot:N", "off", or an armour part

export const slotKey = (slot: number) => `slot:${slot}`;

/** The slot a "slot:N" key names, or null. */
export function slotOfKey(key: string | null): number | null {
  const m = key ? /^slot:(\d+)$/.exec(key) : null;
  return m ? Number(m[1]) : null;
}

/** The item a selection key points at, or null. */
export function itemOfKey(view: InventoryView, key: string | null): McItem | null {
  if (key === null) return null;
  if (key === "off") return view.offHand;
  const slot = slotOfKey(key);
  if (slot !== null) return view.slots[slot] ?? null;
  return ownEntry(view.armor, key) ?? null;
}

export function slotLabel(view: InventoryView, key: string): string {
  if (key === "off") return "보조 손";
  const slot = slotOfKey(key);
  if (slot === null) return EQUIPMENT_SLOT_LABELS.find((e) => e.part === key)?.label ?? "";
  if (slot === view.heldSlot) return "주 손";
  return slot < HOTBAR_SLOT_COUNT ? `핫바 ${slot + 1}` : "가방";
}

/** The key chosen without a choice: the held slot when it holds an item, else the first filled slot. */
export function defaultKey(view: InventoryView): string | null {
  if (view.heldSlot !== null && view.slots[view.heldSlot]) return slotKey(view.heldSlot);
  const first = view.slots.findIndex((item) => item !== null);
  return first < 0 ? null : slotKey(first);
}

// ---- grid positions: 0-26 the bag (slots 9-35), 27-35 the hotbar (slots 0-8)

export const slotOfPosition = (position: number) => (position < 27 ? position + 9 : position - 27);
export const positionOfSlot = (slot: number) => (slot >= HOTBAR_SLOT_COUNT ? slot - 9 : slot + 27);

/** The position that carries the grid's one tab stop. */
export function tabStopPosition(view: InventoryView, selected: string | null): number {
  const slot = slotOfKey(selected);
  if (slot !== null && slot < INVENTORY_SLOT_COUNT) return positionOfSlot(slot);
  if (view.heldSlot !== null) return positionOfSlot(view.heldSlot);
  return positionOfSlot(HOTBAR_SLOT_COUNT);
}

const ROWS = INVENTORY_SLOT_COUNT / GRID_COLUMNS;

/** Where a key moves the grid's focus from a position, or null for a key that does not move it. */
export function gridMove(position: number, key: string): number | null {
  const row = Math.floor(position / GRID_COLUMNS);
  const col = position % GRID_COLUMNS;
  const at = (r: number, c: number) => r * GRID_COLUMNS + c;
  switch (key) {
    case "ArrowLeft":
      return at(row, Math.max(0, col - 1));
    case "ArrowRight":
      return at(row, Math.min(GRID_COLUMNS - 1, col + 1));
    case "ArrowUp":
      return at(Math.max(0, row - 1), col);
    case "ArrowDown":
      return at(Math.min(ROWS - 1, row + 1), col);
    case "Home":
      return at(row, 0);
    case "End":
      return at(row, GRID_COLUMNS - 1);
    default:
      return null;
  }
}

// ---- the page's choices among the snapshots

/** The snapshot shown: the picked server's, else the first. */
export function shownSnapshot(snapshots: readonly Snapshot[], picked: string | null): Snapshot | null {
  return snapshots.find((s) => s.serverId === picked) ?? snapshots[0] ?? null;
}

/** The snapshot a sale counts from: without a known online server the shown one, else that server's (or none). */
export function saleSnapshot(snapshots: readonly Snapshot[], shown: Snapshot | null, onlineServerId: unknown): Snapshot | null {
  if (typeof onlineServerId !== "string") return shown;
  return snapshots.find((s) => s.serverId === onlineServerId) ?? null;
}
