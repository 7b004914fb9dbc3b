// Goods, the purchase dialog's arithmetic and the order table's cells.
import type { BadgeVariant } from "../../core/primitives/Badge";
import { CATEGORY_LABELS, DELIVERY_STATUS_BADGES, deliveryStatusLabel } from "../labels";
import { entriesOf, fieldsOf, idText, numberOr, numberOrNull, ownEntry, recordOrNull, textOr, textOrNull } from "../shared/read";

export const MAX_PURCHASE_QUANTITY = 99;

export interface Goods {
  id: string;
  name: string;
  category: string;
  pointsPrice: number | null;
  stock: number | null;
  isActive: boolean;
  thumbnail?: string | null;
  mcItemData?: { command?: unknown } | null;
}

export interface Order {
  id: string;
  itemName: string;
  itemThumbnail?: string | null;
  quantity: number;
  createdAt: string;
  totalPrice: number | null;
  deliveryStatus: string | null;
}

/** A goods entry as the views draw it; fields of another shape read as missing. Not an object: null. */
export function readGoods(raw: unknown): Goods | null {
  const g = recordOrNull(raw);
  if (!g) return null;
  const command = fieldsOf(g.mcItemData).command;
  return {
    id: idText(g.id),
    name: textOr(g.name),
    category: textOr(g.category),
    pointsPrice: numberOrNull(g.pointsPrice),
    stock: numberOrNull(g.stock),
    isActive: g.isActive === true,
    thumbnail: textOrNull(g.thumbnail),
    mcItemData: typeof command === "string" ? { command } : null,
  };
}

/** The goods of a `fetch_shop_items` answer, each read as above; entries that are no objects are left out. */
export const goodsOf = (answer: unknown): Goods[] => entriesOf(fieldsOf(answer).items).map((g) => readGoods(g) as Goods);

/** The orders of a list as the table draws them, each read as below; entries that are no objects are left out. */
export const ordersOf = (list: readonly unknown[]): Order[] => entriesOf(list).map(readOrder);

/** An order as the table draws it; fields of another shape read as missing. */
export function readOrder(raw: unknown): Order {
  const o = fieldsOf(raw);
  return {
    id: idText(o.id),
    itemName: textOr(o.itemName),
    itemThumbnail: textOrNull(o.itemThumbnail),
    quantity: numberOr(o.quantity, 1),
    createdAt: textOr(o.createdAt),
    totalPrice: numberOrNull(o.totalPrice),
    deliveryStatus: textOrNull(o.deliveryStatus),
  };
}

/** Sold out at stock 0; buyable when it has an id to buy it by, is active, in stock and priced. */
export function goodsState(g: Goods): { soldOut: boolean; buyable: boolean } {
  const soldOut = g.stock === 0;
  return { soldOut, buyable: g.id !== "" && g.isActive === true && !soldOut && g.pointsPrice !== null && g.pointsPrice !== undefined };
}

/** The largest quantity one purchase may ask for: the stock up to 99, never below 1. */
export function maxQuantity(stock: number | null | undefined): number {
  if (stock === null || stock === undefined) return MAX_PURCHASE_QUANTITY;
  return Math.max(1, Math.min(stock, MAX_PURCHASE_QUANTITY));
}

export const clampQuantity = (q: number, max: number) => Math.max(1, Math.min(max, q));

export interface PurchaseSums {
  unit: number;
  total: number;
  /** The points left after the purchase; null while the points are unknown. */
  after: number | null;
  short: boolean;
}

export function purchaseSums(pointsPrice: number | null, quantity: number, points: number | null): PurchaseSums {
  const unit = pointsPrice ?? 0;
  const total = unit * quantity;
  const after = points === null ? null : points - total;
  return { unit, total, after, short: after !== null && after < 0 };
}

export interface CategoryChip {
  /** null for the chip of all goods. */
  key: string | null;
  label: string;
  count: number;
}

/** "전체" and then one chip per category in the order the categories first occur. */
export function categoryChips(items: readonly Goods[]): CategoryChip[] {
  const categories: CategoryChip[] = [];
  for (const g of items) {
    // only the category chips are looked in: "전체" (key null) never takes an entry of its own
    const chip = categories.find((c) => c.key === g.category);
    if (chip) chip.count++;
    else categories.push({ key: g.category, label: ownEntry(CATEGORY_LABELS, g.category) ?? "기타", count: 1 });
  }
  return [{ key: null, label: "전체", count: items.length }, ...categories];
}

/** The delivery cell of an order: a badge, or null for an order that needs no delivery. */
export function deliveryBadge(status: string | null | undefined): { variant: BadgeVariant; label: string } | null {
  if (status === null || status === undefined) return null;
  return { variant: ownEntry(DELIVERY_STATUS_BADGES, status) ?? "default", label: deliveryStatusLabel(status) };
}

/** The points as a number, or null when the wallet does not give them. */
export const knownPoints = (wallet: { points: unknown } | null | undefined): number | null => numberOrNull(wallet?.points);
