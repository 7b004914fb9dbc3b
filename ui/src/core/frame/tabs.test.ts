// @vitest-environment node
import { describe, expect, it } from "vitest";
import { pointsText } from "./pointsText";
import { type Page, currentPage, shownTabs } from "./tabs";

describe("tabs", () => {
  it.each<[{ rpg: boolean } | null, Page, string[], Page]>([
    [null, "play", ["play", "shop", "inventory"], "play"],
    [{ rpg: false }, "inventory", ["play", "shop", "inventory"], "inventory"],
    [{ rpg: true }, "rpg", ["play", "shop", "inventory", "rpg"], "rpg"],
    // the character tab disappears: its page falls back to Play
    [{ rpg: false }, "rpg", ["play", "shop", "inventory"], "play"],
    [null, "rpg", ["play", "shop", "inventory"], "play"],
    // the pages without a tab stay
    [null, "account", ["play", "shop", "inventory"], "account"],
    [{ rpg: false }, "settings", ["play", "shop", "inventory"], "settings"],
  ])("surfaces %o, tab %s", (surfaces, tab, tabs, page) => {
    expect(shownTabs(surfaces)).toEqual(tabs);
    expect(currentPage(tab, shownTabs(surfaces))).toBe(page);
  });

  it.each<[{ points: unknown } | null, string]>([
    [null, "—"],
    [{ points: null }, "—"],
    [{ points: 0 }, "0P"],
    [{ points: 1234567 }, "1,234,567P"],
  ])("points of %o read %s", (wallet, text) => {
    expect(pointsText(wallet)).toBe(text);
  });
});
