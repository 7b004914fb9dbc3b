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

const listing = (over: Record<string, unknown>) => ({
  id: "a1",
  itemName: "다이아몬드 검",
  itemRarity: "EPIC",
  itemLevel: 30,
  itemData: {},
  startPrice: 5000,
  buyoutPrice: 20000,
  currentBid: 7500,
  currency: "GOLD",
  status: "ACTIVE",
  expiresAt: "2026-12-20T12:00:00Z",
  ...over,
});
const auctions = (...items: unknown[]) => ({ items, total: items.length, page: 1, pageSize: 20 });
const pool = (over: Record<string, unknown>) => ({
  id: "summer",
  name: "여름 가챠",
  description: null,
  costType: "GEM",
  costAmount: 10,
  pityCount: 90,
  startsAt: null,
  endsAt: null,
  rarityRates: [{ rarity: "N", probability: 80 }],
  ...over,
});
const economy = (over: Record<string, unknown>) => ({
  totalGoldEarned: 1000,
  totalGoldSpent: 400,
  circulatingGold: 600,
  circulatingGem: 42,
  sinkFaucetRatio: 0.4,
  goldFlow: { windowDays: 7, mintedTotal: 100, burnedTotal: 123, burnToMintRatio: 1.234 },
  walletCount: 321,
  distribution: [{ label: "0-1k", min: 0, count: 3 }],
  ...over,
});
const quest = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  slug: id,
  title: "늑대 사냥",
  description: "",
  type: "DAILY",
  minLevel: 1,
  rewardGold: 12000,
  rewardGem: 0,
  rewardExp: 0,
  objectives: [{ type: "KILL", target: "wolf", required: 4, progress: 3 }],
  ...over,
});
const catalog = (over: Record<string, unknown> = {}) => ({
  advanceUnlockLevel: 30,
  tertiaryUnlockLevel: 0,
  equipment: [],
  classes: [{ id: "warrior", displayName: "전사" }],
  advancedClasses: [],
  tertiaryClasses: [],
  accessories: [],
  skills: [{ id: "slash", displayName: "베기" }],
  professionSkills: [],
  ...over,
});
const rankingRow = (rank: unknown, username: unknown, clearTimeMs: unknown, partySize: unknown) => ({
  rank,
  mcPlayerUuid: `uuid-${String(username)}`,
  username,
  clearTimeMs,
  partySize,
  clearedAt: "2026-12-10T20:00:00Z",
});
const clear = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  clearTimeMs: 90500,
  partySize: 4,
  clearedAt: "2026-12-10T20:00:00Z",
  dungeon: { name: "지하 묘지", slug: "crypt", difficulty: "NORMAL" },
  ...over,
});

const base: Answers = {
  whoami: { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match" },
  // the game's look: slots ask for item icons and draw armour trims
  game_assets_status: { available: true, version: "1.21.11" },
  fetch_shop_orders: { orders: [] },
  fetch_inventory: { hasMcLink: true, snapshots: [snapshot()] },
  fetch_sell_status: prices(),
  fetch_auctions: auctions(listing({})),
  fetch_mc_wallet: { mcPlayerUuid: "u1", gold: 123456, gem: 42, points: null },
  fetch_gacha_pools: [pool({})],
  fetch_economy_health: economy({}),
  fetch_quest: { hasMcLink: true, available: [], active: [{ ...quest("q1"), completed: false }] },
  fetch_rpg: { hasMcLink: true, rpgClass: "warrior", level: 27, skills: [{ skillId: "slash", level: 3 }], professions: [], professionSkills: [], equipment: [], accessories: [], skillBindings: [] },
  fetch_rpg_catalog: catalog(),
  fetch_dungeons: { items: [{ id: "d1", slug: "crypt", name: "지하 묘지", difficulty: "NORMAL", minLevel: 10, maxPlayers: 4 }], total: 1, page: 1, pageSize: 20 },
  fetch_my_clears: { hasMcLink: true, items: [clear("c1")], total: 1, page: 1, pageSize: 20 },
  fetch_dungeon_ranking: [rankingRow(1, "QvAlex", 83042, 2)],
};

type Page = "shop" | "orders" | "auction" | "gacha" | "economy" | "inventory" | "character" | "quest" | "dungeon";

async function show(page: Page, answers: Answers) {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const commands = await fakeBackend({ ...base, ...answers });
  const { ErrorBoundary } = await import("../core/app/ErrorBoundary");
  const { AuthProvider } = await import("../core/auth/AuthProvider");
  const subTab = { character: "캐릭터", quest: "퀘스트", dungeon: "던전 랭킹" } as Record<string, string>;
  const node =
    page === "inventory"
      ? await import("./inventory/InventoryPage").then(({ InventoryPage }) => <InventoryPage />)
      : Object.hasOwn(subTab, page)
        ? await import("./character/CharacterPage").then(({ CharacterPage }) => <CharacterPage />)
        : await import("./shop/ShopPage").then(({ ShopPage }) => <ShopPage rpgOpen initialSub={page === "shop" ? "items" : page} />);
  render(
    <ErrorBoundary>
      <AuthProvider>{node}</AuthProvider>
    </ErrorBoundary>,
  );
  if (Object.hasOwn(subTab, page)) fireEvent.click(screen.getByRole("tab", { name: subTab[page] }));
  await act(async () => {});
  await act(async () => {});
  await act(async () => {});
  return commands;
}
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
/** What a value read as missing must never show as. */
const UNREAD = /NaN|undefined|null|Invalid Date|\[object/;

describe("malformed records", () => {
  it.each<[string, Page, Answers, () => void | Promise<void>]>([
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
    [
      "auction: a listing whose currency is null, one whose current bid and start price are null, one that is no object; the wallet null",
      "auction",
      {
        fetch_auctions: auctions(listing({ currency: null }), listing({ id: "a2", itemName: "활", currentBid: null, startPrice: null, buyoutPrice: null }), null, listing({ id: "a3", itemName: "철 검", currentBid: 0 })),
        fetch_mc_wallet: null,
      },
      () => {
        expect(texts(".lcr-auction-card-name")).toEqual(["다이아몬드 검", "활", "철 검"]);
        expect(texts(".lcr-auction-price")).toEqual(["7,500", "20,000", "—", "5,000 골드", "20,000 골드"]);
        expect(texts(".lcr-auction-balance")).toEqual(["골드 —", "보석 —"]);
      },
    ],
    [
      "auction: an end that is no date or null, a rarity and a name of other types; a bid on a listing without prices with the wallet unknown",
      "auction",
      {
        fetch_auctions: auctions(listing({ expiresAt: "곧" }), listing({ id: "a2", itemName: 5, itemRarity: 5, expiresAt: null, currentBid: null, startPrice: "5000" }), listing({ id: "a3", itemRarity: "toString" })),
        fetch_mc_wallet: null,
        place_auction_bid: listing({ id: "a2" }),
      },
      async () => {
        expect(texts(".lcr-auction-card dd.lcr-text-sm")).toEqual(["—", "—", expect.stringMatching(/^12\. 20\. .*09:00$/)]);
        expect(texts(".lcr-auction-card .lcr-rarity")).toEqual(["에픽", "toString"]);
        fireEvent.click(screen.getAllByRole("button", { name: "입찰하기" })[1]);
        const dialog = screen.getByRole("dialog");
        expect(texts(".lcr-purchase-summary .lcr-row-between > span:last-child")).toEqual(["—", "—", "—"]);
        expect((screen.getByRole("button", { name: "입찰" }) as HTMLButtonElement).disabled).toBe(true);
        fireEvent.change(dialog.querySelector("input")!, { target: { value: "8000" } });
        await act(async () => void fireEvent.click(screen.getByRole("button", { name: "입찰" })));
        expect(screen.getByRole("status").textContent).toBe("입찰 완료 — 추월 시 자동 환불됩니다.");
      },
    ],
    [
      "gacha: a pool with costAmount null, one with rarityRates [null], one of other types, one that is no object",
      "gacha",
      {
        fetch_gacha_pools: [
          pool({ id: "p1", name: "겨울 가챠", costAmount: null }),
          pool({ id: "p2", name: "봄 가챠", rarityRates: [null, { rarity: "SSR", probability: 0.6 }, { rarity: 5, probability: "5" }] }),
          "pool",
          pool({ id: "p3", name: { x: 1 }, description: 5, costType: null, costAmount: "10", pityCount: null, rarityRates: { 0: 1 } }),
          pool({}),
        ],
      },
      () => {
        const cards = [...document.querySelectorAll(".lcr-gacha-pool")];
        expect(cards.map((c) => c.querySelector("strong")?.textContent)).toEqual(["겨울 가챠", "봄 가챠", "—", "여름 가챠"]);
        expect(cards.map((c) => c.querySelector(".lcr-text-xs:not(.lcr-muted)")?.textContent)).toEqual(["비용 보석 —", "비용 보석 10", "비용 포인트 —", "비용 보석 10"]);
        expect(cards.map((c) => [...c.querySelectorAll(".lcr-rarity")].map((r) => r.textContent))).toEqual([["노말 80%"], ["울트라레어 0.6%"], [], ["노말 80%"]]);
        expect(texts(".lcr-gacha-pool span")).toContain("천장 —");
        expect(texts(".lcr-auction-balance")).toEqual(["골드 123,456", "보석 42"]);
      },
    ],
    [
      "gacha: a pull answered with results of other types",
      "gacha",
      { pull_gacha: { poolId: "summer", count: 10, results: [null, { rewardName: null, rarity: 5, isPity: "yes" }, { rewardName: "여름 검", rarity: "SSR", isPity: true }] } },
      async () => {
        await act(async () => void fireEvent.click(screen.getByRole("button", { name: "10회" })));
        expect(texts(".lcr-gacha-result-list li")).toEqual(["—", "여름 검SSR천장"]);
        expect(screen.getByRole("button", { name: "1회" })).toBeTruthy();
      },
    ],
    [
      "economy: circulatingGold null, figures of other types, bands that are no object or without a count",
      "economy",
      {
        fetch_economy_health: economy({
          circulatingGold: null,
          walletCount: "321",
          goldFlow: { windowDays: null, burnToMintRatio: "1.2" },
          distribution: [null, { label: "0-1k", min: 0, count: 3 }, { label: 5, count: null }, { label: "1k+", count: 1 }],
        }),
      },
      () => {
        expect(texts(".lcr-econ-stat-value")).toEqual(["—", "42💎", "—", "1,000G", "400G"]);
        expect(text(".lcr-econ-ratio")).toBe("최근 —일 소각/발행발행 없음 · 판정 보류");
        expect(texts(".lcr-econ-dist-row")).toEqual(["0-1k3", "—", "1k+1"]);
        expect([...document.querySelectorAll<HTMLElement>(".lcr-econ-dist-bar > span")].map((b) => b.style.width)).toEqual(["100%", "0%", "33%"]);
      },
    ],
    [
      "economy: a gold flow that is no object, a distribution that is no list",
      "economy",
      { fetch_economy_health: economy({ goldFlow: "x", distribution: 5 }) },
      () => {
        expect(texts(".lcr-econ-stat-value")).toEqual(["600G", "42💎", "321명", "1,000G", "400G"]);
        expect(text(".lcr-econ-ratio")).toBe("소각/발행 비율판정 보류");
        expect(document.querySelectorAll(".lcr-econ-dist-row")).toHaveLength(0);
      },
    ],
    [
      "economy: an answer that is null",
      "economy",
      { fetch_economy_health: () => null },
      () => {
        expect(texts(".lcr-econ-stat-value")).toEqual(["—", "—", "—", "—", "—"]);
        expect(text(".lcr-econ-ratio")).toBe("소각/발행 비율판정 보류");
        expect(document.querySelectorAll(".lcr-econ-dist-row")).toHaveLength(0);
      },
    ],
    [
      "quests: available null, an active quest of other types with odd objectives, one that is no object",
      "quest",
      {
        fetch_quest: {
          hasMcLink: true,
          available: null,
          active: [
            { ...quest("q1"), completed: false },
            { id: "q2", title: null, type: 5, objectives: [null, { type: null, target: 7, required: null, progress: "3" }, { type: "TALK", required: 2 }], rewardGold: "5", completed: "yes" },
            7,
          ],
        },
      },
      () => {
        expect(texts(".card-title")).toEqual(["진행 중 (2)"]);
        const rows = [...document.querySelectorAll(".lcr-quest-row")];
        expect(rows.map((r) => r.querySelector(".lcr-quest-row-head")?.textContent)).toEqual(["늑대 사냥일일", ""]);
        expect(rows.map((r) => [...r.querySelectorAll(".lcr-quest-objectives .lcr-row-between")].map((o) => o.textContent))).toEqual([
          ["처치 · wolf3/4"],
          ["—0/—", "대화0/2"],
        ]);
        expect(rows.map((r) => r.querySelectorAll("[role=progressbar]").length)).toEqual([1, 1]);
        expect(rows.map((r) => r.querySelector(".lcr-quest-rewards")?.textContent)).toEqual(["골드12,000", ""]);
        expect(document.querySelectorAll(".lcr-quest-report-hint")).toHaveLength(0);
      },
    ],
    [
      "RPG character: numbers of other types, lists with entries that are no objects, a catalogue with odd entries",
      "character",
      {
        fetch_rpg: {
          hasMcLink: true,
          rpgClass: "warrior",
          advancedClass: 5,
          level: "27",
          expInLevel: null,
          expForLevel: "2000",
          statPoints: null,
          skills: [null, { skillId: "slash", level: null }, { skillId: 5, level: 1 }, { skillId: "whirl", level: 2 }],
          equipment: { 0: 1 },
          accessories: [{ slot: "ring", accessoryId: null }, "ring"],
          professions: [{ name: "광부", level: "8" }, null],
          professionSkills: null,
        },
        fetch_rpg_catalog: catalog({ classes: [null, { id: "warrior", displayName: "전사" }, { id: 5 }], skills: [{ id: "whirl", displayName: null }], equipment: null }),
      },
      () => {
        expect(texts(".lcr-rpg-class-row .badge")).toEqual(["전사"]);
        expect(text(".lcr-rpg-level")).toBe("Lv.1");
        expect(text(".lcr-rpg-class-row + div .lcr-row-between")).toBe("EXP 0 / 10%");
        expect(texts(".lcr-rpg-skill-chip")).toEqual(["slashLv.—", "Lv.1", "whirlLv.2"]);
        expect(texts(".lcr-rpg-item-row")).toEqual(["ring"]);
        expect(texts(".lcr-rpg-prof")).toEqual(["광부Lv.—"]);
      },
    ],
    [
      "dungeons: entries that are no objects, clears and ranking rows of other types",
      "dungeon",
      {
        fetch_dungeons: { items: [null, { id: "d1", name: "지하 묘지" }, { id: 5, name: null }], total: 3, page: 1, pageSize: 20 },
        fetch_my_clears: { hasMcLink: true, items: [null, clear("c2", { clearTimeMs: null, partySize: "4", dungeon: null }), clear("c1")], total: 2, page: 1, pageSize: 20 },
        fetch_dungeon_ranking: ({ id }: Record<string, unknown>) => (id === "d1" ? [null, rankingRow(null, null, "x", null), rankingRow(1, "QvAlex", 83042, 2)] : null),
      },
      async () => {
        expect(screen.getAllByRole("tab").slice(4).map((t) => t.textContent)).toEqual(["지하 묘지", "—"]);
        expect(texts(".lcr-rank-row:not(.lcr-rank-row--head)")).toEqual(["———", "1QvAlex1:23.0422인"]);
        expect(texts(".lcr-myclear-row")).toEqual(["— · —", "지하 묘지1:30.500 · 4인"]);
        await act(async () => void fireEvent.click(screen.getAllByRole("tab").at(-1)!));
        expect(screen.getByText("아직 클리어 기록이 없습니다.")).toBeTruthy();
      },
    ],
    [
      "dungeons: a list and clears answered null",
      "dungeon",
      { fetch_dungeons: () => null, fetch_my_clears: () => null },
      () => expect(screen.getByText("등록된 던전이 없습니다.")).toBeTruthy(),
    ],
  ])(
    "%s",
    async (_, page, answers, check) => {
      await show(page, answers);
      expect(screen.queryByText(CRASH)).toBeNull();
      expect(screen.queryByText("다시 시도")).toBeNull();
      await check();
      expect(document.body.textContent).not.toMatch(UNREAD);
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

/** While `on` is set, every grouped number fails to draw: the views that show one cannot be drawn. */
function numbersFailToDraw() {
  const failing = { on: false };
  const original = Number.prototype.toLocaleString;
  vi.spyOn(Number.prototype, "toLocaleString").mockImplementation(function (this: number, ...args: Parameters<number["toLocaleString"]>) {
    if (failing.on) throw new Error("a number that cannot be drawn");
    return original.apply(this, args);
  });
  return failing;
}

describe("a view that fails to draw", () => {
  it(
    "shows its own failure face with a retry; the shop's other segments stay",
    async () => {
      const failing = numbersFailToDraw();
      await show("shop", { fetch_shop_items: { items: [goods({})] } });
      failing.on = true;
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "경제 현황" })));
      expect(screen.queryByText(CRASH)).toBeNull();
      expect(screen.getByRole("alert").textContent).toContain("경제 현황을 불러오지 못했습니다.");

      failing.on = false;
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
      const failing = numbersFailToDraw();
      await fakeBackend({
        fetch_quest: { hasMcLink: true, available: [quest("q1")], active: [] },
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
      failing.on = true;
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "퀘스트" })));
      expect(screen.getByRole("alert").textContent).toContain("퀘스트를 불러오지 못했습니다.");
      failing.on = false;
      await act(async () => void fireEvent.click(screen.getByRole("tab", { name: "캐릭터" })));
      expect(screen.getByText("마인크래프트 계정 연동 후 캐릭터를 볼 수 있습니다.")).toBeTruthy();
      expect(screen.queryByText(CRASH)).toBeNull();
    },
    SLOW,
  );
});

/** The renderer's warnings about list keys that the page gave (two rows with one key). */
const keyWarnings = () =>
  vi.mocked(console.error).mock.calls.filter((c) => c.some((part) => typeof part === "string" && /same key/.test(part)));
const buttons = (name: string) => screen.getAllByRole("button", { name }) as HTMLButtonElement[];

describe("entries without an id", () => {
  it.each<[string, Page, Answers, (commands: string[]) => void | Promise<void>]>([
    [
      "gacha: pools whose id is empty or missing offer no pull and read their missing name as —",
      "gacha",
      { fetch_gacha_pools: [pool({ id: "", name: null }), pool({ id: null, name: "봄 가챠" }), pool({})], pull_gacha: { poolId: "summer", count: 1, results: [] } },
      async (commands) => {
        expect(texts(".lcr-gacha-pool strong")).toEqual(["—", "봄 가챠", "여름 가챠"]);
        expect(buttons("1회").map((b) => b.disabled)).toEqual([true, true, false]);
        expect(buttons("10회").map((b) => b.disabled)).toEqual([true, true, false]);
        for (const b of [...buttons("1회"), ...buttons("10회")].slice(0, 2)) await act(async () => void fireEvent.click(b));
        expect(commands).not.toContain("pull_gacha");
        await act(async () => void fireEvent.click(buttons("1회")[2]));
        expect(commands.filter((c) => c === "pull_gacha")).toHaveLength(1);
      },
    ],
    [
      "auction: a listing whose id is empty offers no bid and no buy-out",
      "auction",
      { fetch_auctions: auctions(listing({ id: "" }), listing({ id: null, itemName: "활" }), listing({ id: "a3", itemName: "철 검" })) },
      async (commands) => {
        expect(buttons("즉시구매").map((b) => b.disabled)).toEqual([true, true, false]);
        expect(buttons("입찰하기").map((b) => b.disabled)).toEqual([true, true, false]);
        for (const b of [buttons("즉시구매")[0], buttons("입찰하기")[0]]) await act(async () => void fireEvent.click(b));
        expect(screen.queryByRole("dialog")).toBeNull();
        expect(commands.filter((c) => c === "buyout_auction" || c === "place_auction_bid")).toEqual([]);
      },
    ],
    [
      "dungeons: one without an id cannot be chosen; the first with one is selected and its ranking asked for",
      "dungeon",
      {
        fetch_dungeons: { items: [{ id: "", name: "지하 묘지" }, { name: null }, { id: "d2", name: "마법사의 탑" }], total: 3, page: 1, pageSize: 20 },
        fetch_dungeon_ranking: ({ id }: Record<string, unknown>) => (id === "d2" ? [rankingRow(1, "QvAlex", 83042, 2)] : []),
      },
      async (commands) => {
        const tabs = (screen.getAllByRole("tab") as HTMLButtonElement[]).slice(4);
        expect(tabs.map((t) => [t.textContent, t.disabled, t.getAttribute("aria-selected")])).toEqual([
          ["지하 묘지", true, "false"],
          ["—", true, "false"],
          ["마법사의 탑", false, "true"],
        ]);
        await act(async () => void fireEvent.click(tabs[0]));
        expect(tabs[2].getAttribute("aria-selected")).toBe("true");
        expect(texts(".lcr-rank-row:not(.lcr-rank-row--head)")).toEqual(["1QvAlex1:23.0422인"]);
        expect(commands.filter((c) => c === "fetch_dungeon_ranking")).toHaveLength(1);
      },
    ],
    [
      "goods: goods whose id is empty cannot be bought",
      "shop",
      { fetch_shop_items: { items: [goods({ id: "" }), goods({ id: "g2", name: "칭호" })] } },
      () => {
        expect((screen.getByLabelText("경험치 부스터 구매") as HTMLButtonElement).disabled).toBe(true);
        expect((screen.getByLabelText("칭호 구매") as HTMLButtonElement).disabled).toBe(false);
      },
    ],
    [
      "gacha: a pull row without a reward name reads —",
      "gacha",
      { pull_gacha: { poolId: "summer", count: 1, results: [{ itemId: "r1", rewardName: null, rarity: "N", isPity: false }] } },
      async () => {
        await act(async () => void fireEvent.click(screen.getByRole("button", { name: "1회" })));
        expect(texts(".lcr-gacha-result-list li")).toEqual(["—N"]);
      },
    ],
  ])(
    "%s",
    async (_, page, answers, check) => {
      const commands = await show(page, answers);
      expect(screen.queryByText(CRASH)).toBeNull();
      await check(commands);
    },
    SLOW,
  );
});

describe("rows that share an id, or have none", () => {
  const twice = <T,>(x: T) => [x, x];
  it.each<[string, Page, Answers, string, number]>([
    [
      "RPG character: equipment, accessories, skills, professions and their skills",
      "character",
      {
        fetch_rpg: {
          hasMcLink: true,
          rpgClass: "warrior",
          skills: [...twice({ skillId: "slash", level: 3 }), { skillId: "", level: 1 }, { skillId: "", level: 2 }],
          equipment: twice({ slot: "weapon", equipmentId: "iron_sword" }),
          accessories: twice({ slot: "ring", accessoryId: "ruby_ring" }),
          professions: twice({ name: "광부", level: 8 }),
          professionSkills: twice({ profession: "광부", skillId: "vein", level: 2 }),
        },
      },
      ".lcr-rpg-skill-chip, .lcr-rpg-item-row, .lcr-rpg-prof",
      12,
    ],
    [
      "dungeons: tabs, ranking rows and clears",
      "dungeon",
      {
        fetch_dungeons: { items: twice({ id: "d1", name: "지하 묘지" }), total: 2, page: 1, pageSize: 20 },
        fetch_dungeon_ranking: [...twice(rankingRow(1, "QvAlex", 83042, 2)), rankingRow(null, null, 1, 1), rankingRow(null, null, 2, 1)],
        fetch_my_clears: { hasMcLink: true, items: [...twice(clear("c1")), clear(""), clear("")], total: 4, page: 1, pageSize: 20 },
      },
      ".lcr-dungeon-tab, .lcr-rank-row:not(.lcr-rank-row--head), .lcr-myclear-row",
      10,
    ],
    ["economy: bands", "economy", { fetch_economy_health: economy({ distribution: [...twice({ label: "0-1k", count: 3 }), { count: 1 }, { count: 2 }] }) }, ".lcr-econ-dist-row", 4],
    ["auction: listings", "auction", { fetch_auctions: auctions(...twice(listing({})), listing({ id: "" }), listing({ id: "" })) }, ".lcr-auction-card", 4],
    ["gacha: pools", "gacha", { fetch_gacha_pools: [...twice(pool({})), pool({ id: "" }), pool({ id: "" })] }, ".lcr-gacha-pool", 4],
    ["goods", "shop", { fetch_shop_items: { items: [...twice(goods({})), goods({ id: "" }), goods({ id: "" })] } }, ".lcr-goods-card", 4],
    ["orders", "orders", { fetch_shop_orders: { orders: [...twice(order({})), order({ id: "" }), order({ id: "" })] } }, ".lcr-orders-row:not(.lcr-orders-row--head)", 4],
    [
      "quests and their objectives",
      "quest",
      {
        fetch_quest: {
          hasMcLink: true,
          available: [],
          active: twice({ ...quest("q1", { objectives: twice({ type: "KILL", target: "wolf", required: 4, progress: 3 }) }), completed: false }),
        },
      },
      ".lcr-quest-row, .lcr-quest-objectives > div",
      6,
    ],
    [
      "inventory: servers and sale lines",
      "inventory",
      {
        fetch_inventory: { hasMcLink: true, snapshots: [...twice(snapshot()), snapshot({ serverId: "" })] },
        fetch_sell_status: { prices: twice({ material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25 }), onlineServerId: "s1" },
      },
      ".lcr-inventory-server, .lcr-sell-line",
      5,
    ],
  ])(
    "%s keep distinct keys",
    async (_, page, answers, rows, count) => {
      await show(page, answers);
      expect(document.querySelectorAll(rows)).toHaveLength(count);
      expect(keyWarnings()).toEqual([]);
    },
    SLOW,
  );
});
