// The community's answers reach the views unchecked: records with a field of another shape, drawn by the real
// pages inside the window's own boundary. Each view draws what it can read (or its own failure face); the
// window's crash message never shows and no panel is left waiting.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { type Answers, fakeBackend } from "./testing/fakeBackend";

const CRASH = "화면을 그리는 중 문제가 생겼습니다.";
const SLOW = 30_000;

const goods = (over: Record<string, unknown>) => ({ id: "g1", name: "경험치 부스터", category: "kit", pointsPrice: 300, stock: null, isActive: true, ...over });
const order = (over: Record<string, unknown>) => ({
  id: "o1",
  itemName: "경험치 부스터",
  itemThumbnail: "",
  quantity: 1,
  createdAt: "2026-12-14T15:30:00Z",
  totalPrice: 1500,
  deliveryStatus: "DELIVERED",
  ...over,
});
const entry = (slot: number, type: string, more: Record<string, unknown> = {}) => ({ slot, type, amount: 1, ...more });
const snapshot = (over: Record<string, unknown> = {}) => ({
  serverId: "s1",
  serverName: "야생",
  updatedAt: "2026-12-14T10:05:00Z",
  gameMode: "SURVIVAL",
  inventory: [entry(0, "DIAMOND", { amount: 4, plain: true })],
  armor: [null, null, null, null],
  offHand: null,
  heldSlot: 0,
  maxHealth: 20,
  health: 20,
  foodLevel: 20,
  level: 1,
  xpProgress: 0,
  ...over,
});
const prices = (over: Record<string, unknown> = {}) => ({
  prices: [{ material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25, ...over }],
  onlineServerId: "s1",
});

const base: Answers = {
  whoami: { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match" },
  // the game's look: slots ask for item icons and draw armour trims
  game_assets_status: { available: true, version: "1.21.11" },
  fetch_shop_orders: { orders: [] },
  fetch_inventory: { hasMcLink: true, snapshots: [snapshot()] },
  fetch_sell_status: prices(),
};

async function show(page: "shop" | "orders" | "inventory", answers: Answers) {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const commands = await fakeBackend({ ...base, ...answers });
  const { ErrorBoundary } = await import("../core/app/ErrorBoundary");
  const { AuthProvider } = await import("../core/auth/AuthProvider");
  const node =
    page === "inventory"
      ? await import("./inventory/InventoryPage").then(({ InventoryPage }) => <InventoryPage />)
      : await import("./shop/ShopPage").then(({ ShopPage }) => <ShopPage rpgOpen initialSub={page === "orders" ? "orders" : "items"} />);
  render(
    <ErrorBoundary>
      <AuthProvider>{node}</AuthProvider>
    </ErrorBoundary>,
  );
  await act(async () => {});
  await act(async () => {});
  return commands;
}
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;

describe("malformed records", () => {
  it.each<[string, "shop" | "orders" | "inventory", Answers, () => void]>([
    [
      "goods: a name that is null and a category that is null",
      "shop",
      { fetch_shop_items: { items: [goods({ name: null, category: null }), goods({ id: "g2", name: "칭호" }), "not goods"] } },
      () => {
        expect(screen.getByLabelText("칭호 구매")).toBeTruthy();
        expect(document.querySelector('[aria-label=" 구매"]')).toBeTruthy();
        // the entry without a category is counted once in 전체 and gets its own 기타 chip
        expect(screen.getAllByRole("tab", { name: /전체|기타|키트/ }).map((t) => t.textContent)).toEqual(["전체 2", "기타 1", "키트 1"]);
        fireEvent.click(screen.getByRole("tab", { name: "기타 1" }));
        expect([...document.querySelectorAll(".lcr-goods-card")].map((c) => c.getAttribute("aria-label"))).toEqual([" 구매"]);
      },
    ],
    [
      "goods: price, stock and activity of other types, a give command that is no text",
      "shop",
      { fetch_shop_items: { items: [goods({ pointsPrice: "300", stock: {}, isActive: "yes", mcItemData: { command: 5 }, thumbnail: 7 })] } },
      () => expect((screen.getByLabelText("경험치 부스터 구매") as HTMLButtonElement).disabled).toBe(true),
    ],
    [
      "orders: a total price that is null, a status that names a prototype member, fields of other types",
      "orders",
      {
        fetch_shop_orders: {
          orders: [order({ totalPrice: null, deliveryStatus: "toString" }), order({ id: 7, itemName: { text: "x" }, quantity: "3", createdAt: 5, deliveryStatus: 1 }), null],
        },
      },
      () => {
        const rows = [...document.querySelectorAll(".lcr-orders-row:not(.lcr-orders-row--head)")];
        expect(rows.map((r) => [r.querySelector(".lcr-orders-num")?.textContent, r.querySelector(".lcr-orders-chip")?.textContent])).toEqual([
          ["—", "toString"],
          ["1,500P", "—"],
        ]);
        expect(rows[1].querySelector(".lcr-below-text")?.textContent).toBe(""); // a name that is no text, a quantity that is no number
      },
    ],
    [
      "price list: an entry without pointsPerUnit, one without a material",
      "inventory",
      { fetch_sell_status: { prices: [{ material: "DIAMOND", label: "다이아몬드" }, { label: "흙", pointsPerUnit: 1 }], onlineServerId: "s1" } },
      () => {
        expect(text(".lcr-inventory-sell")).toContain("보유 4 · 0P");
        expect(text(".lcr-inventory-sell")).not.toContain("흙");
      },
    ],
    [
      "inventory: a worn trim that is empty, a trim with a null pattern, a null enchantment on the held item",
      "inventory",
      {
        fetch_inventory: {
          hasMcLink: true,
          snapshots: [
            snapshot({
              inventory: [entry(0, "DIAMOND_SWORD", { enchantments: [null, { id: "sharpness", level: 5 }, { id: 3, level: 1 }, { id: "mending" }] })],
              armor: [entry(0, "IRON_BOOTS", { trim: {} }), null, entry(0, "DIAMOND_CHESTPLATE", { trim: { material: "gold", pattern: null } }), null],
            }),
          ],
        },
      },
      () => {
        expect(screen.getByRole("button", { name: "Iron Boots · 발" })).toBeTruthy();
        expect(text(".lcr-inventory-detail")).toBe("Diamond SwordSharpness V주 손");
      },
    ],
    [
      "inventory: a server name that is an object, lists that are no lists",
      "inventory",
      { fetch_inventory: { hasMcLink: true, snapshots: [snapshot({ serverName: { x: 1 }, gameMode: "toString", inventory: { 0: 1 }, armor: "none" }), 5] } },
      () => {
        expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Steve");
        expect(document.querySelectorAll(".lcr-inventory-grid .mc-slot")).toHaveLength(36);
      },
    ],
  ])(
    "%s",
    async (_, page, answers, check) => {
      await show(page, answers);
      expect(screen.queryByText(CRASH)).toBeNull();
      check();
    },
    SLOW,
  );

  it.each<[string, unknown, string]>([
    ["without totalPoints", { lines: [{ label: "다이아몬드", amount: 4 }] }, "판매 완료 · 다이아몬드 4개 · 0P"],
    ["with a line without amount", { lines: [{ label: "다이아몬드" }, null], totalPoints: 100 }, "판매 완료 · 다이아몬드 0개 ·  0개 · 100P"],
    ["that is null", null, "판매 완료 · 0P"],
  ])(
    "a sale answered %s settles: the panel is released and the inventory loads again",
    async (_, answer, notice) => {
      const commands = await show("inventory", { sell_items: answer });
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "판매 · 100P" })));
      await act(async () => {});
      expect(screen.getByRole("status").textContent).toBe(notice);
      expect(screen.queryByRole("button", { name: "판매 중…" })).toBeNull();
      expect(commands.filter((c) => c === "fetch_inventory")).toHaveLength(2);
      expect(commands.filter((c) => c === "fetch_sell_status")).toHaveLength(2);
    },
    SLOW,
  );
});

describe("a view that fails to draw", () => {
  it(
    "shows its own failure face with a retry; the shop's other segments stay",
    async () => {
      // figures whose distribution is no list: the economy view cannot draw them
      let economy: unknown = { totalGoldEarned: 1, totalGoldSpent: 1, circulatingGold: 1, circulatingGem: 1, goldFlow: null, walletCount: 1, distribution: 5 };
      await show("shop", { fetch_shop_items: { items: [goods({})] }, fetch_economy_health: () => economy });
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "경제 현황" })));
      expect(screen.queryByText(CRASH)).toBeNull();
      expect(screen.getByRole("alert").textContent).toContain("경제 현황을 불러오지 못했습니다.");

      economy = { ...(economy as object), distribution: [{ label: "0-1k", min: 0, count: 3 }] };
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "다시 시도" })));
      expect(screen.getByText("0-1k")).toBeTruthy();

      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "상품" })));
      expect(screen.getByLabelText("경험치 부스터 구매")).toBeTruthy();
    },
    SLOW,
  );

  it(
    "on the character page leaves the other sub-tabs working",
    async () => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      await fakeBackend({
        fetch_quest: { hasMcLink: true, available: null, active: [] },
        fetch_rpg: { hasMcLink: false },
        fetch_rpg_catalog: { classes: [], advancedClasses: [], tertiaryClasses: [], equipment: [], accessories: [], skills: [], professionSkills: [] },
      });
      const { ErrorBoundary } = await import("../core/app/ErrorBoundary");
      const { CharacterPage } = await import("./character/CharacterPage");
      render(
        <ErrorBoundary>
          <CharacterPage />
        </ErrorBoundary>,
      );
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "퀘스트" })));
      expect(screen.getByRole("alert").textContent).toContain("퀘스트를 불러오지 못했습니다.");
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "캐릭터" })));
      expect(screen.getByText("마인크래프트 계정 연동 후 캐릭터를 볼 수 있습니다.")).toBeTruthy();
      expect(screen.queryByText(CRASH)).toBeNull();
    },
    SLOW,
  );
});
