// The shop page's segments and the count of purchases still awaiting delivery.
import { AWAITING_DELIVERY } from "../labels";

export type ShopSegment = "items" | "orders" | "auction" | "gacha" | "economy";

export const SHOP_SEGMENTS: ReadonlyArray<{ key: ShopSegment; label: string; needsRpg: boolean }> = [
  { key: "items", label: "상품", needsRpg: false },
  { key: "orders", label: "구매 내역", needsRpg: false },
  { key: "auction", label: "경매장", needsRpg: true },
  { key: "gacha", label: "가챠", needsRpg: true },
  { key: "economy", label: "경제 현황", needsRpg: true },
];

export function visibleSegments(rpgOpen: boolean) {
  return SHOP_SEGMENTS.filter((s) => rpgOpen || !s.needsRpg);
}

/** The segment shown for the chosen key: the goods when the chosen one is not offered. */
export function shownSegment(chosen: string, rpgOpen: boolean): ShopSegment {
  return visibleSegments(rpgOpen).find((s) => s.key === chosen)?.key ?? "items";
}

/** Orders whose goods have not been handed over yet. */
export function pendingCount(orders: unknown): number {
  if (!Array.isArray(orders)) return 0;
  return orders.filter((o) => AWAITING_DELIVERY.has((o as { deliveryStatus?: unknown })?.deliveryStatus as string))
    .length;
}
