// The sale panel's lines and texts: how much of each priced material the player holds as plain items.
import { type McItem, normalizeItemId } from "../../mc";
import { formatPoints } from "../points";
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

const grouped = (n: number) => n.toLocaleString("ko-KR");

export function sellResultText(answer: SaleAnswer): string {
  const lines = (answer.lines ?? []).map((l) => `${l.label} ${grouped(l.amount)}개`);
  return `판매 완료 · ${[...lines, formatPoints(answer.totalPoints)].join(" · ")}`;
}

/** An amount set by the player, kept within 0..available. */
export const clampAmount = (n: number, available: number) => Math.min(Math.max(0, n), Math.max(0, available));

/** The amount typed into the field: its digits read as a decimal number, 0 without digits. */
export function typedAmount(text: string): number {
  const digits = text.replace(/\D/g, "");
  return digits ? Number(digits) : 0;
}

export const holdingText = (line: SellLine) => `보유 ${grouped(line.available)} · ${formatPoints(line.pointsPerUnit)}`;
