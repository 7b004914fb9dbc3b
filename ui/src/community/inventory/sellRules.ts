// The sale panel's lines and texts: how much of each priced material the player holds as plain items.
import { type McItem, normalizeItemId } from "../../mc";
import { formatPoints } from "../points";
import { groupKo } from "../shared/money";
import { fieldsOf, listOf, numberOr, textOr, textOrNull } from "../shared/read";
import type { Snapshot } from "./inventoryRules";

export interface SellPrice {
  material: string;
  label: string;
  pointsPerUnit: number;
}
export interface SellStatus {
  prices?: SellPrice[];
  onlineServerId?: string | null;
}
export interface SellLine extends SellPrice {
  available: number;
  icon: McItem | null;
}
export interface SaleAnswer {
  lines?: { label: string; amount: number }[];
  totalPoints: number;
}

/**
 * The price list in the shapes the panel draws: entries without a text material are left out, a label
 * that is no text shows the material, a price that is no number reads as 0; the online server's id is a
 * text or null.
 */
export function readSellStatus(answer: unknown): SellStatus {
  const prices: SellPrice[] = [];
  for (const raw of listOf(answer, "prices")) {
    const p = fieldsOf(raw);
    if (typeof p.material !== "string") continue;
    prices.push({ material: p.material, label: textOr(p.label, p.material), pointsPerUnit: numberOr(p.pointsPerUnit, 0) });
  }
  const online = fieldsOf(answer).onlineServerId;
  return { prices, onlineServerId: typeof online === "number" && Number.isFinite(online) ? String(online) : textOrNull(online) };
}

const wholeAmount = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.max(0, Math.trunc(v)) : 0);

export function sellLines(prices: readonly SellPrice[], snapshot: Snapshot | null): SellLine[] {
  return prices.map((price) => {
    let available = 0;
    for (const entry of snapshot?.inventory ?? []) {
      if (!entry || entry.plain !== true || entry.type !== price.material) continue;
      if (!Number.isInteger(entry.slot) || (entry.slot as number) < 0 || (entry.slot as number) > 35) continue;
      available += wholeAmount(entry.amount);
    }
    const id = normalizeItemId(price.material);
    return { ...price, available, icon: id ? { id, count: 1 } : null };
  });
}

/** The notice of a sale; a line or total that is missing or of another shape reads as 0 (a label as ""). */
export function sellResultText(answer: unknown): string {
  const lines = listOf(answer, "lines").map((raw) => {
    const l = fieldsOf(raw);
    return `${textOr(l.label)} ${groupKo(numberOr(l.amount, 0))}개`;
  });
  return `판매 완료 · ${[...lines, formatPoints(numberOr(fieldsOf(answer).totalPoints, 0))].join(" · ")}`;
}

/** An amount set by the player, kept within 0..available. */
export const clampAmount = (n: number, available: number) => Math.min(Math.max(0, n), Math.max(0, available));

/** The amount typed into the field: its digits read as a decimal number, 0 without digits. */
export function typedAmount(text: string): number {
  const digits = text.replace(/\D/g, "");
  return digits ? Number(digits) : 0;
}

export const holdingText = (line: SellLine) => `보유 ${groupKo(line.available)} · ${formatPoints(line.pointsPerUnit)}`;
