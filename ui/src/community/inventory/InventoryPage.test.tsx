import { act, fireEvent, render, screen } from "@testing-library/react";
import { expect, it } from "vitest";
import { fakeBackend } from "../testing/fakeBackend";

const snapshot = (serverId: string, serverName: string, inventory: unknown[], heldSlot: number) => ({
  serverId,
  serverName,
  updatedAt: "2026-12-14T10:05:00Z",
  gameMode: "SURVIVAL",
  inventory,
  armor: [null, null, null, null],
  offHand: null,
  heldSlot,
  maxHealth: 20,
  health: 20,
  foodLevel: 20,
  level: 1,
  xpProgress: 0,
});
const first = snapshot("a", "야생", [{ slot: 0, type: "DIAMOND", amount: 4, plain: true }, { slot: 9, type: "TORCH", amount: 3 }], 0);
// reported five minutes past midnight in Seoul: a 24-hour clock reads 00:05, not 24:05
const second = { ...snapshot("b", "마을", [{ slot: 20, type: "BREAD", amount: 2 }], 5), updatedAt: "2026-12-14T15:05:00Z" };

async function showPage() {
  const commands = await fakeBackend({
    whoami: { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match" },
    fetch_inventory: { hasMcLink: true, snapshots: [first, second] },
    fetch_sell_status: { prices: [{ material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25 }], onlineServerId: "a" },
    sell_items: { lines: [{ label: "다이아몬드", amount: 4 }], totalPoints: 100 },
  });
  const { AuthProvider } = await import("../../core/auth/AuthProvider");
  const { InventoryPage } = await import("./InventoryPage");
  render(
    <AuthProvider>
      <InventoryPage />
    </AuthProvider>,
  );
  await act(async () => {});
  return commands;
}
const SLOW = 20_000;
const detail = () => document.querySelector(".lcr-inventory-detail")?.textContent ?? null;

it(
  "keeps one selection with its server, the hover over it, and the arrow keys moving it",
  async () => {
    await showPage();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Steve");
    expect(detail()).toMatch(/주 손$/);
    fireEvent.pointerEnter(document.querySelector(".lcr-inventory-grid .mc-slot")!); // slot 9, the torches
    expect(detail()).toMatch(/가방$/);
    fireEvent.pointerLeave(document.querySelector(".lcr-inventory-grids")!);
    expect(detail()).toMatch(/주 손$/);
    // the held slot is the tab stop; ArrowRight selects and focuses the next slot, which holds nothing
    const held = document.querySelector<HTMLButtonElement>('.lcr-inventory-hotbar .mc-slot[tabindex="0"]')!;
    fireEvent.keyDown(held, { key: "ArrowRight" });
    expect(document.activeElement).toBe(document.querySelectorAll(".lcr-inventory-hotbar .mc-slot")[1]);
    expect(detail()).toBeNull();
    // another server: its own default; back on the first, the choice made there
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "마을" })));
    expect(detail()).toMatch(/가방$/);
    expect(document.querySelector(".lcr-inventory-meta")?.textContent).toBe("마을 · 12. 15. 00:05");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "야생" })));
    expect(detail()).toBeNull();
  },
  SLOW,
);

it(
  "after a sale loads the inventory and the price list again and keeps the sale's notice",
  async () => {
    const commands = await showPage();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "판매 · 100P" })));
    expect(screen.getByRole("status").textContent).toBe("판매 완료 · 다이아몬드 4개 · 100P");
    expect(commands.filter((c) => c === "fetch_inventory")).toHaveLength(2);
    expect(commands.filter((c) => c === "fetch_sell_status")).toHaveLength(2);
  },
  SLOW,
);
