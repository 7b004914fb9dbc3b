// The top bar's tabs and which page the frame shows.

export type Tab = "play" | "shop" | "inventory" | "rpg";
export type Page = Tab | "account" | "settings";

export const TABS: ReadonlyArray<{ tab: Tab; label: string; needsRpg: boolean }> = [
  { tab: "play", label: "플레이", needsRpg: false },
  { tab: "shop", label: "상점", needsRpg: false },
  { tab: "inventory", label: "인벤토리", needsRpg: false },
  { tab: "rpg", label: "캐릭터", needsRpg: true },
];

/** The tabs shown for the surfaces answer: "캐릭터" only while it says rpg is on. */
export function shownTabs(surfaces: { rpg: boolean } | null): Tab[] {
  return TABS.filter((t) => !t.needsRpg || surfaces?.rpg === true).map((t) => t.tab);
}

/** The page to show for the frame's tab: a tab that is not shown (any more) falls back to Play. */
export function currentPage(tab: Page, shown: readonly Tab[]): Page {
  if (tab === "account" || tab === "settings") return tab;
  return shown.includes(tab) ? tab : "play";
}
