// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  currencyLabel,
  deliveryRows,
  deliveryStatusLabel,
  formatRate,
  formatSeoulShort,
  gachaRarityClass,
  gachaRarityLabel,
  rarityLabel,
} from "./labels";

describe("label tables", () => {
  it.each<[(code: string) => string, string, string]>([
    [rarityLabel, "LEGENDARY", "전설"],
    [rarityLabel, "MYTHIC", "MYTHIC"],
    [deliveryStatusLabel, "MAILBOX", "우편함 보관"],
    [deliveryStatusLabel, "LOST", "LOST"],
    [currencyLabel, "GEM", "보석"],
    [currencyLabel, "POINT", "POINT"],
    [gachaRarityLabel, "SSR", "울트라레어"],
    [gachaRarityClass, "SR", "epic"],
    [gachaRarityClass, "UR", "common"],
    // Names of the object prototype are not table entries.
    [rarityLabel, "constructor", "constructor"],
    [gachaRarityClass, "toString", "common"],
  ])("%o(%s) = %s", (fn, code, label) => {
    expect(fn(code)).toBe(label);
  });
});

describe("formatRate", () => {
  it.each([
    [1, "1"],
    [2.5, "2.5"],
    [12.5, "12.5"],
    [0.125, "0.13"],
    [33.333, "33.33"],
    [0.1, "0.1"],
    [100, "100"],
  ])("%d → %s", (n, text) => expect(formatRate(n)).toBe(text));
});

describe("formatSeoulShort", () => {
  it("shows Seoul's day and time, and nothing for a text that is not a date", () => {
    // The day period's word differs between ICU builds ("오전" or "AM").
    expect(formatSeoulShort("2025-03-04T23:30:00Z")).toMatch(/^03\. 05\. \S+ 08:30$/);
    expect(formatSeoulShort("곧 끝남")).toBe("");
  });
});

it("deliveryRows keeps the first two orders whose delivery state is not null, one without the member included", () => {
  const orders = [
    { id: 1, deliveryStatus: null },
    { id: 2, deliveryStatus: "PENDING" },
    { id: 3 },
    { id: 4, deliveryStatus: "DELIVERED" },
    { id: 5, deliveryStatus: "CLAIMED" },
  ];
  expect(deliveryRows(orders).map((o) => o.id)).toEqual([2, 3]);
});
