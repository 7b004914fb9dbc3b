// The community's codes as the player reads them.
import type { BadgeVariant } from "../core/primitives/Badge";
import { entriesOf, ownEntry } from "./shared/read";

export const RARITY_LABELS: Record<string, string> = {
  COMMON: "일반",
  RARE: "레어",
  EPIC: "에픽",
  LEGENDARY: "전설",
};

/** Goods categories; one not listed shows as "기타" in the goods list. */
export const CATEGORY_LABELS: Record<string, string> = {
  weapon: "무기",
  armor: "방어구",
  consumable: "소비",
  cosmetic: "코스메틱",
  utility: "유틸리티",
  kit: "키트",
};

export const DELIVERY_STATUS_LABELS: Record<string, string> = {
  PENDING: "지급 대기",
  DELIVERING: "지급 중",
  DELIVERED: "지급 완료",
  MAILBOX: "우편함 보관",
  CLAIMED: "수령 완료",
  EXPIRED: "만료",
  REFUNDED: "환불됨",
};

export const DELIVERY_STATUS_BADGES: Record<string, BadgeVariant> = {
  PENDING: "info",
  DELIVERING: "info",
  DELIVERED: "ok",
  MAILBOX: "info",
  CLAIMED: "ok",
  EXPIRED: "default",
  REFUNDED: "default",
};

/** Delivery states that still wait for the goods to arrive. */
export const AWAITING_DELIVERY = new Set(["PENDING", "DELIVERING"]);

export const CURRENCY_LABELS: Record<string, string> = { GOLD: "골드", GEM: "보석" };

export const GACHA_RARITY_LABELS: Record<string, string> = {
  N: "노말",
  R: "레어",
  SR: "슈퍼레어",
  SSR: "울트라레어",
};

/** The rarity colour class each gacha grade takes. */
export const GACHA_RARITY_CLASSES: Record<string, string> = {
  N: "common",
  R: "rare",
  SR: "epic",
  SSR: "legendary",
};

export const rarityLabel = (code: string) => ownEntry(RARITY_LABELS, code) ?? code;
export const deliveryStatusLabel = (code: string) => ownEntry(DELIVERY_STATUS_LABELS, code) ?? code;
export const currencyLabel = (code: string) => ownEntry(CURRENCY_LABELS, code) ?? code;
export const gachaRarityLabel = (code: string) => ownEntry(GACHA_RARITY_LABELS, code) ?? code;
export const gachaRarityClass = (code: string) => ownEntry(GACHA_RARITY_CLASSES, code) ?? "common";

/** Probabilities: integers as they are, other numbers to two decimals without trailing zeros. */
export function formatRate(n: number): string {
  if (Number.isInteger(n)) return String(n);
  return String(Number(n.toFixed(2)));
}

const seoulShort = new Intl.DateTimeFormat("ko-KR", {
  timeZone: "Asia/Seoul",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

/** Auction end times: month, day, hour and minute in Seoul time; "" for a text that is not a date. */
export function formatSeoulShort(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return "";
  return seoulShort.format(date);
}

/**
 * The play page's delivery card: of the answer's orders, the first two whose delivery state is not null (an
 * order without the member at all passes); entries that are no objects are left out.
 */
export const deliveryRows = (orders: unknown): Record<string, unknown>[] => entriesOf(orders).filter((o) => o.deliveryStatus !== null).slice(0, 2);
