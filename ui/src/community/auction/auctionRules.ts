// An auction's prices, the bid the dialog may send and the balance it is measured against.
import { currencyLabel } from "../labels";
import { groupKo } from "../shared/money";

export interface AuctionListing {
  id: string;
  itemName: string;
  itemRarity: string;
  startPrice: number;
  buyoutPrice: number | null;
  currentBid: number;
  currency: string;
  expiresAt: string;
}

export interface McWallet {
  gold: number;
  gem: number;
  points?: number | null;
}

/** The price shown: the highest bid, or the start price while nobody has bid. */
export const shownPrice = (a: AuctionListing) => (a.currentBid > 0 ? a.currentBid : a.startPrice);

/** The smallest bid taken: one above the highest bid, or the start price while nobody has bid. */
export const minimumBid = (a: AuctionListing) => (a.currentBid > 0 ? a.currentBid + 1 : a.startPrice);

/** The balance of the listing's currency: gold for GOLD, gems for any other. */
export const balanceFor = (a: AuctionListing, w: McWallet) => (a.currency === "GOLD" ? w.gold : w.gem);

/** An amount in the listing's currency: "7,500 골드". */
export const amountText = (n: number, currency: string) => `${groupKo(n)} ${currencyLabel(currency)}`;

export interface BidCheck {
  /** The whole number typed, or null when the text is not one. */
  amount: number | null;
  valid: boolean;
  insufficient: boolean;
}

/** The typed bid: a whole number from the minimum up to the balance is valid; above the balance is short. */
export function checkBid(text: string, minimum: number, balance: number): BidCheck {
  const trimmed = text.trim();
  const amount = /^\d+$/.test(trimmed) && Number.isSafeInteger(Number(trimmed)) ? Number(trimmed) : null;
  if (amount === null) return { amount, valid: false, insufficient: false };
  return { amount, valid: amount >= minimum && amount <= balance, insufficient: amount > balance };
}
