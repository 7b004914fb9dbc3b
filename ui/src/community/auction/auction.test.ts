import { describe, expect, it } from "vitest";
import { type AuctionListing, balanceFor, checkBid, minimumBid, shownPrice } from "./auctionRules";

const listing = (over: Partial<AuctionListing>): AuctionListing => ({
  id: "a1",
  itemName: "다이아몬드 검",
  itemRarity: "EPIC",
  startPrice: 1000,
  buyoutPrice: null,
  currentBid: 0,
  currency: "GOLD",
  expiresAt: "2026-12-20T12:00:00Z",
  ...over,
});

describe("auction rules", () => {
  it.each([
    [0, 1000, 1000],
    [7500, 7500, 7501],
  ])("current bid %d shows %d and asks at least %d", (currentBid, shown, minimum) => {
    const a = listing({ currentBid });
    expect(shownPrice(a)).toBe(shown);
    expect(minimumBid(a)).toBe(minimum);
  });

  it.each([
    ["GOLD", 123456],
    ["GEM", 42],
    ["POINT", 42], // any currency but gold is measured against the gems
  ])("a %s listing is measured against %d", (currency, balance) => {
    expect(balanceFor(listing({ currency }), { gold: 123456, gem: 42 })).toBe(balance);
  });

  it.each([
    // typed, → amount, valid, insufficient (minimum 7501, balance 10000)
    ["7501", 7501, true, false],
    ["10000", 10000, true, false], // the whole balance
    ["10001", 10001, false, true],
    ["7500", 7500, false, false],
    [" 8000 ", 8000, true, false],
    ["", null, false, false],
    ["1.5", null, false, false],
    ["-8000", null, false, false],
    ["1e4", null, false, false],
    ["99999999999999999999", null, false, false],
  ])("a typed bid %o", (text, amount, valid, insufficient) => {
    expect(checkBid(text, 7501, 10000)).toEqual({ amount, valid, insufficient });
  });

  it.each<[string, number | null, number | null, boolean, boolean]>([
    // typed, minimum, balance → valid, insufficient: what is not known bounds nothing but a whole amount of 1
    ["0", null, 10000, false, false],
    ["1", null, 10000, true, false],
    ["10001", null, 10000, false, true],
    ["99999", 7501, null, true, false],
    ["7500", 7501, null, false, false],
  ])("a typed bid %o with minimum %o and balance %o", (text, minimum, balance, valid, insufficient) => {
    expect(checkBid(text, minimum, balance)).toMatchObject({ valid, insufficient });
  });
});
