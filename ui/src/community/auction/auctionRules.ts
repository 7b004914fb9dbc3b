// An auction's prices, the bid the dialog may send and the balance it is measured against.
import { currencyLabel } from "../labels";
import { groupKo } from "../shared/money";
import { entriesOf, fieldsOf, idText, numberOrNull, textOr } from "../shared/read";
import type { McWallet } from "../shared/WalletLine";

/** A listing as the board draws it; a field of another shape reads as missing (null or ""). */
export interface AuctionListing {
  id: string;
  itemName: string;
  itemRarity: string;
  startPrice: number | null;
  buyoutPrice: number | null;
  currentBid: number | null;
  currency: string;
  expiresAt: string;
}

export function readListing(l: Record<string, unknown>): AuctionListing {
  return {
    id: idText(l.id),
    itemName: textOr(l.itemName),
    itemRarity: textOr(l.itemRarity),
    startPrice: numberOrNull(l.startPrice),
    buyoutPrice: numberOrNull(l.buyoutPrice),
    currentBid: numberOrNull(l.currentBid),
    currency: textOr(l.currency),
    expiresAt: textOr(l.expiresAt),
  };
}

/** The listings of a `fetch_auctions` answer; entries that are no objects are left out. */
export const listingsOf = (answer: unknown) => entriesOf(fieldsOf(answer).items).map(readListing);

const hasBids = (a: AuctionListing) => a.currentBid !== null && a.currentBid > 0;

/** The price shown: the highest bid, or the start price while nobody has bid; null when neither is known. */
export const shownPrice = (a: AuctionListing) => (hasBids(a) ? a.currentBid : a.startPrice);

/** The smallest bid taken: one above the highest bid, or the start price while nobody has bid. */
export const minimumBid = (a: AuctionListing) => (hasBids(a) ? (a.currentBid as number) + 1 : a.startPrice);

/** The balance of the listing's currency: gold for GOLD, gems for any other. */
export const balanceFor = (a: AuctionListing, w: McWallet) => (a.currency === "GOLD" ? w.gold : w.gem);

/** An amount in the listing's currency: "7,500 골드"; the number alone without a currency; "—" when unknown. */
export function amountText(n: number | null, currency: string): string {
  if (n === null) return "—";
  return currency ? `${groupKo(n)} ${currencyLabel(currency)}` : groupKo(n);
}

export interface BidCheck {
  /** The whole number typed, or null when the text is not one. */
  amount: number | null;
  valid: boolean;
  insufficient: boolean;
}

/**
 * The typed bid: a whole number from the minimum up to the balance is valid; above the balance is short. A
 * minimum that is not known asks for at least 1, and a balance that is not known bounds nothing (the
 * community decides).
 */
export function checkBid(text: string, minimum: number | null, balance: number | null): BidCheck {
  const trimmed = text.trim();
  const amount = /^\d+$/.test(trimmed) && Number.isSafeInteger(Number(trimmed)) ? Number(trimmed) : null;
  if (amount === null) return { amount, valid: false, insufficient: false };
  const insufficient = balance !== null && amount > balance;
  return { amount, valid: amount >= (minimum ?? 1) && !insufficient, insufficient };
}
