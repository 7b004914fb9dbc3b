// The inventory page and the character page on the real program (loopback build), signed in: the last
// inventory report with the player model, the status bars, the 36 slots and the item tooltip (pointer and
// keyboard); two sales raising the points in the top bar, a refused sale with the server's own words and
// its retry under the same key; the character page's sub-tabs with catalogue names, quest progress,
// dungeon rankings and the game folder's screenshots with their lightbox. The Microsoft fake (program) and
// the community API (this process) answer; the fixture game client gives the game's look. Screens are
// compared with committed screenshots. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { KEY, pressKeys, startLauncher, startMicrosoftFake, storeLauncherToken, waitFor } from "../e2e/harness.mjs";
import { signInThroughBackend, startCommunity } from "../e2e-signin/community.mjs";
import { labelsOnManyLinesAt } from "../ui/lineBreaks.mjs";
import { matchScreenshot, settlePage } from "../ui/screenshots.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const caDir = process.env.QV_LOOPBACK_CA_DIR;
const appData = join(process.env.XDG_DATA_HOME, "com.quorvane.launcher");
const TOKEN = "qvl-views-e2e-7c21";
const PLAYER = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" }; // the Microsoft fake's player

// ---- the community's answers for the two pages

const PRICES = { DIAMOND: ["다이아몬드", 25], IRON_INGOT: ["철 주괴", 2] };
const item = (slot, type, amount, more = {}) => ({ slot, type, amount, plain: false, ...more });
const snapshot = {
  serverId: "survival-1",
  serverName: "야생",
  updatedAt: "2026-12-14T10:05:00Z",
  gameMode: "SURVIVAL",
  inventory: [
    item(0, "DIAMOND_SWORD", 1, { maxDurability: 1561, durability: 1200, enchantments: [{ id: "sharpness", level: 5 }] }),
    item(1, "BOW", 1),
    item(2, "DIAMOND", 12, { plain: true }),
    item(3, "IRON_INGOT", 40, { plain: true }),
    item(4, "BREAD", 16, { plain: true }),
    item(9, "OAK_PLANKS", 64),
    item(10, "DIAMOND", 3, { plain: true }),
    item(20, "TORCH", 32),
    item(35, "APPLE", 5),
  ],
  armor: [item(0, "IRON_BOOTS", 1), item(0, "DIAMOND_LEGGINGS", 1), item(0, "DIAMOND_CHESTPLATE", 1), null],
  offHand: item(0, "SHIELD", 1),
  heldSlot: 0,
  maxHealth: 20,
  health: 15,
  foodLevel: 17,
  level: 12,
  xpProgress: 0.4,
};
const rpg = {
  hasMcLink: true,
  rpgClass: "warrior",
  advancedClass: "berserker",
  level: 27,
  exp: "98765",
  expInLevel: 1350,
  expForLevel: 2000,
  statPoints: 4,
  skillPoints: 0,
  skills: [{ skillId: "slash", level: 3 }, { skillId: "whirlwind", level: 1 }],
  professions: [{ name: "광부", level: 8, exp: "120", skillPoints: 1 }],
  professionSkills: [{ profession: "광부", skillId: "vein_miner", level: 2 }],
  equipment: [{ slot: "weapon", equipmentId: "iron_sword" }, { slot: "head", equipmentId: "mystery_helm" }],
  accessories: [{ slot: "ring", accessoryId: "ruby_ring" }],
  skillBindings: [],
};
const catalog = {
  advanceUnlockLevel: 30,
  tertiaryUnlockLevel: 0,
  equipment: [{ id: "iron_sword", displayName: "철 검", slot: "weapon", requiredLevel: 5 }],
  classes: [{ id: "warrior", displayName: "전사" }],
  advancedClasses: [{ id: "berserker", displayName: "광전사" }],
  tertiaryClasses: [],
  accessories: [{ id: "ruby_ring", displayName: "루비 반지" }],
  skills: [{ id: "slash", displayName: "베기" }],
  professionSkills: [{ id: "vein_miner", displayName: "광맥 캐기" }],
};
const quest = (id, title, type, objectives, more = {}) => ({
  id,
  slug: id,
  title,
  description: "",
  type,
  minLevel: 1,
  rewardGold: 0,
  rewardGem: 0,
  rewardExp: 0,
  objectives,
  ...more,
});
const quests = {
  hasMcLink: true,
  active: [
    { ...quest("q1", "늑대 사냥", "DAILY", [{ type: "KILL", target: "minecraft:wolf", required: 4, progress: 3 }], { rewardGold: 12000, rewardExp: 50 }), completed: false },
    { ...quest("q2", "첫 걸음", "MAIN", [{ type: "REACH", target: null, required: 1, progress: 1 }], { description: "마을 광장으로 가세요", rewardGem: 5 }), completed: true },
  ],
  available: [quest("q3", "빵 굽기", "REPEATABLE", [{ type: "CRAFT", target: "minecraft:bread", required: 10, progress: 0 }], { rewardGold: 300 })],
};
const dungeons = {
  items: [
    { id: "d1", slug: "crypt", name: "지하 묘지", difficulty: "NORMAL", minLevel: 10, maxPlayers: 4 },
    { id: "d/2", slug: "tower", name: "마법사의 탑", difficulty: "HARD", minLevel: 20, maxPlayers: 4 },
  ],
  total: 2,
  page: 1,
  pageSize: 20,
};
const row = (rank, username, clearTimeMs, partySize) => ({ rank, mcPlayerUuid: `uuid-${username}`, username, clearTimeMs, partySize, clearedAt: "2026-12-10T20:00:00Z" });
const rankings = {
  d1: [row(1, "QvAlex", 83042, 2), row(2, "QvSteve", 90500, 4), row(3, "Miner", 101000, 1), row(4, "Late", 3723004, 3)],
  "d/2": [row(1, "QvSteve", 59999, 4)],
};
const clears = {
  hasMcLink: true,
  items: [{ id: "c1", clearTimeMs: 90500, partySize: 4, clearedAt: "2026-12-10T20:00:00Z", dungeon: { name: "지하 묘지", slug: "crypt", difficulty: "NORMAL" } }],
  total: 1,
  page: 1,
  pageSize: 20,
};

// Answers with fields of another shape, given once `malformed.on` is set (the last test): goods without a name
// or category, an order without a total, a price without its points, worn armour with an empty trim and a
// trim without a pattern, the held sword with a null enchantment, and a sale answered without totalPoints.
const malformed = { on: false };
const malformedSnapshot = () => ({
  ...snapshot,
  inventory: [item(0, "DIAMOND_SWORD", 1, { enchantments: [null, { id: "sharpness", level: 5 }] }), item(2, "DIAMOND", 5, { plain: true })],
  armor: [item(0, "IRON_BOOTS", 1, { trim: {} }), null, item(0, "DIAMOND_CHESTPLATE", 1, { trim: { material: "gold", pattern: null } }), null],
});
const malformedGoods = {
  items: [
    { id: "g1", name: null, category: null, pointsPrice: 300, stock: null, isActive: true },
    { id: "g2", name: "경험치 부스터", category: "kit", pointsPrice: 1500, stock: 3, isActive: true },
  ],
};
const malformedOrders = {
  orders: [{ id: "o1", itemName: "경험치 부스터", itemThumbnail: "", quantity: 2, createdAt: "2026-12-14T15:30:00Z", totalPrice: null, deliveryStatus: "toString" }],
};

// Typed answers are read by the launcher before the page sees them, so the odd records here are those the
// reading lets through beside well-formed ones: an auction whose end is no date and whose rarity and currency
// are empty, a gacha pool with an empty name, cost type and rarity, economy figures without a gold flow and
// with an unnamed band, a quest with an empty type and an objective the tables do not name.
const auction = (id, itemName, more = {}) => ({
  id,
  itemName,
  itemRarity: "EPIC",
  itemLevel: 30,
  itemData: {},
  startPrice: 5000,
  buyoutPrice: null,
  currentBid: 7500,
  currency: "GOLD",
  status: "ACTIVE",
  expiresAt: "2026-12-20T12:00:00Z",
  ...more,
});
const malformedAuctions = {
  items: [auction("a1", "다이아몬드 검"), auction("a2", "활", { itemRarity: "", currency: "", expiresAt: "곧 마감" }), auction("a3", "철 검", { currentBid: 0, buyoutPrice: 20000 })],
  total: 3,
  page: 1,
  pageSize: 20,
};
const malformedPools = [
  { id: "summer", name: "여름 가챠", description: "한정", costType: "GEM", costAmount: 10, pityCount: 90, rarityRates: [{ rarity: "SSR", probability: 0.6 }, { rarity: "N", probability: 80 }] },
  { id: "odd", name: "", costType: "", costAmount: 0, pityCount: 0, rarityRates: [{ rarity: "", probability: 0 }, { rarity: "UR", probability: 12.5 }] },
];
const malformedEconomy = {
  totalGoldEarned: 1000,
  totalGoldSpent: 400,
  circulatingGold: 600,
  circulatingGem: 42,
  sinkFaucetRatio: 0.4,
  walletCount: 321,
  distribution: [{ label: "0-1k", min: 0, count: 3 }, { label: "", min: 1000, count: 0 }],
};
const malformedQuests = {
  hasMcLink: true,
  active: [
    { ...quest("q1", "늑대 사냥", "DAILY", [{ type: "KILL", target: "minecraft:wolf", required: 4, progress: 3 }], { rewardGold: 12000 }), completed: false },
    { ...quest("q4", "수상한 부탁", "", [{ type: "SWIM", target: "", required: 0, progress: 0 }]), completed: false },
  ],
};

// The points, the sales the fake saw (their idempotency keys) and the refusals still to give.
const wallet = { points: 12500 };
const sales = [];
const refusals = [];
const routes = {
  "GET surfaces": () => [200, { rpg: true }],
  "GET viewer": () => [200, { discordId: "412345678901234567", displayName: "큐보", points: wallet.points, siteProgress: { level: 3 } }],
  "GET inventory": () => [200, { hasMcLink: true, snapshots: [malformed.on ? malformedSnapshot() : snapshot] }],
  "GET shop/items": () => (malformed.on ? [200, malformedGoods] : [404, {}]),
  "GET shop/orders": () => (malformed.on ? [200, malformedOrders] : [404, {}]),
  "GET shop/sell": () => malformed.on ? [200, { prices: [{ material: "DIAMOND", label: "다이아몬드" }], onlineServerId: "survival-1" }] : [
    200,
    { prices: Object.entries(PRICES).map(([material, [label, pointsPerUnit]]) => ({ material, label, pointsPerUnit })), onlineServerId: "survival-1" },
  ],
  // answered after a moment, so that the page's state during a sale can be seen
  "POST shop/sell": async (body, req) => {
    await new Promise((r) => setTimeout(r, 400));
    const { items } = JSON.parse(body);
    sales.push({ items, key: req.headers["x-idempotency-key"] });
    if (refusals.length > 0) return refusals.shift();
    if (malformed.on) return [200, { lines: items.map(({ material, amount }) => ({ label: PRICES[material][0], amount })) }];
    const lines = items.map(({ material, amount }) => ({ label: PRICES[material][0], amount }));
    const totalPoints = items.reduce((sum, { material, amount }) => sum + PRICES[material][1] * amount, 0);
    wallet.points += totalPoints;
    // the server's report of the inventory follows the sale
    for (const { material, amount } of items) {
      let left = amount;
      for (const e of snapshot.inventory) {
        if (e.type !== material || !e.plain || left === 0) continue;
        const taken = Math.min(e.amount, left);
        e.amount -= taken;
        left -= taken;
      }
      snapshot.inventory = snapshot.inventory.filter((e) => e.amount > 0);
    }
    return [200, { lines, totalPoints }];
  },
  "GET hud/rpg": () => [200, rpg],
  "GET hud/rpg/catalog": () => [200, catalog],
  "GET hud/quest": () => [200, malformed.on ? malformedQuests : quests],
  "GET auction/listings": () => (malformed.on ? [200, malformedAuctions] : [404, {}]),
  "GET auction/wallet": () => (malformed.on ? [200, { mcPlayerUuid: PLAYER.mcUuid, gold: 123456, gem: 42 }] : [404, {}]),
  "GET gacha/pools": () => (malformed.on ? [200, malformedPools] : [404, {}]),
  "GET hud/economy": () => (malformed.on ? [200, malformedEconomy] : [404, {}]),
  "GET hud/dungeon/list": () => [200, dungeons],
  "GET hud/dungeon/my-clears": () => [200, clears],
  "GET hud/dungeon/d1/ranking": () => [200, rankings.d1],
  "GET hud/dungeon/d%2F2/ranking": () => [200, rankings["d/2"]],
};

let community;
let microsoftFake;
let l;

// ---- reading and driving the page

const text = (selector) => l.script("return document.querySelector(arguments[0])?.innerText.trim() ?? null", [selector]);
const texts = (selector) => l.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim())", [selector]);
const contents = (selector) => l.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", [selector]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
const element = async (selector) => Object.values(await l.command("POST", "/element", { using: "css selector", value: selector }))[0];
const click = async (selector) => l.command("POST", `/element/${await element(selector)}/click`, {});
const clickText = (selector, label) =>
  l.script(
    "const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); b.click(); return true;",
    [selector, label],
  );
const pointer = async (selector) => {
  const origin = selector ? { "element-6066-11e4-a52e-4f735466cecf": await element(selector) } : "viewport";
  await l.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin, x: selector ? 0 : 5, y: selector ? 0 : 5 }] }],
  });
};
const keys = (...sequence) => pressKeys(l, ...sequence);
const ARROW_RIGHT = "\uE014";
const ARROW_DOWN = "\uE015";
const points = () => text(".lcr-topbar-points");
// How the focused element shows its focus: outline, box shadow, the GUI pixel and the design's ring colour.
const focusLook = () =>
  l.script(
    `const el = document.activeElement; const s = getComputedStyle(el);
     const probe = document.createElement("span"); probe.style.color = "oklch(var(--ring))"; el.parentElement.append(probe);
     const ring = getComputedStyle(probe).color; probe.remove();
     return { className: el.className, visible: el.matches(":focus-visible"), outline: [s.outlineStyle, s.outlineWidth, s.outlineOffset, s.outlineColor],
              shadow: s.boxShadow, gui: s.getPropertyValue("--gui").trim(), ring };`,
  );
const slotSelector = (slot) => (slot >= 9 ? `.lcr-inventory-grid:not(.lcr-inventory-hotbar) > .mc-slot:nth-child(${slot - 8})` : `.lcr-inventory-hotbar > .mc-slot:nth-child(${slot + 1})`);

async function screenshot(name, mask = []) {
  // every picture on the page drawn (the thumbnails get theirs once they are seen)
  await until(
    () => l.asyncScript(
      `const done = arguments[arguments.length - 1];
       if ([...document.querySelectorAll(".lcr-shot-thumb")].some((t) => !t.querySelector("img"))) return done(false);
       const images = [...document.images];
       Promise.all(images.map((i) => i.decode().catch(() => {}))).then(() => done(images.every((i) => i.complete)));`,
    ),
    "the pictures",
  );
  await settlePage(l);
  await matchScreenshot(l, join(here, "artefacts"), name, { mask });
}

before(async () => {
  microsoftFake = await startMicrosoftFake(signInPort, caDir);
  await storeLauncherToken(TOKEN);
  community = await startCommunity({ port, caDir, token: TOKEN, routes });
  community.link = PLAYER;
  // The game's files, and three screenshots in the profile's game folder (shot-002 the newest).
  execFileSync(process.env.QV_PYTHON, [
    process.env.QV_LOOK_FIXTURE_SCRIPT,
    join(appData, "shared"),
    "--screenshots",
    join(appData, "instances", "main", "screenshots"),
    "3",
  ]);
  l = await startLauncher();
  await l.command("POST", "/window/rect", { width: 1180, height: 800 });
  await signInThroughBackend(l, signInPort);
  await until(() => text(".lcr-topbar"), "the frame");
});

after(async () => {
  await l?.stop();
  microsoftFake?.kill("SIGTERM");
  await community?.close();
});

test("the inventory page draws the last report: model, armour and hands, status bars, 36 slots, tooltips", async () => {
  await until(async () => (await texts(".lcr-topbar-tab")).includes("캐릭터"), "the 캐릭터 tab (rpg surface)");
  await clickText(".lcr-topbar-tab", "인벤토리");
  await until(() => text(".lcr-inventory-meta"), "the snapshot");
  assert.equal(await text(".lcr-inventory-name"), "QvSteve");
  assert.match(await text(".lcr-inventory-meta"), /^야생 · 12\. 14\. 19:05$/);
  assert.equal(await l.script("return document.querySelectorAll('.lcr-inventory-grid .mc-slot').length"), 36);
  assert.equal(await l.script("return document.querySelectorAll('.lcr-inventory-hotbar .mc-slot').length"), 9);
  assert.ok(await l.script("return !!document.querySelector('.lcr-inventory-viewer canvas')"), "the player model");
  assert.ok(await l.script("return !!document.querySelector('.lcr-inventory-hud')"), "the status bars");
  // armour worn: head empty, chest, legs and feet filled; both hands hold their items
  assert.deepEqual(
    await l.script("return [...document.querySelectorAll('.lcr-inventory-gear .mc-slot, .lcr-inventory-hands .mc-slot')].map((s) => !!s.querySelector('.mc-slot__item'))"),
    [false, true, true, true, true, true],
  );
  // the default selection is the held slot: its tooltip shows with "주 손"
  await until(async () => (await text(".lcr-inventory-detail"))?.trimEnd().endsWith("주 손"), "the held item's tooltip");
  await until(() => l.script("return document.querySelector('.lcr-inventory-bag').className.includes('mc-panel--jar')"), "the game's look");
  await screenshot("inventory", [".lcr-inventory-viewer"]);

  // the pointer over a bag slot shows that item; leaving the grid goes back to the selection
  await pointer(slotSelector(35));
  await until(async () => (await text(".lcr-inventory-detail"))?.trimEnd().endsWith("가방"), "the hovered slot's tooltip");
  await pointer(null);
  await until(async () => (await text(".lcr-inventory-detail"))?.trimEnd().endsWith("주 손"), "the selection's tooltip again");

  // by keyboard: the grid's one tab stop is the held slot; arrows move the selection and its tooltip
  await l.script("document.querySelector(arguments[0]).focus()", [slotSelector(0)]);
  await keys(ARROW_RIGHT);
  await until(async () => (await text(".lcr-inventory-detail"))?.trimEnd().endsWith("핫바 2"), "the next hotbar slot's tooltip");
  assert.equal(await l.script("return document.activeElement === document.querySelector(arguments[0])", [slotSelector(1)]), true);
  // the slot's own focus ring: one GUI pixel wide and one out, in the ring colour, without the buttons' ring
  const focus = await focusLook();
  assert.equal(focus.visible, true);
  assert.match(focus.gui, /^[1-9]\d*px$/);
  assert.deepEqual(focus.outline, ["solid", focus.gui, focus.gui, focus.ring]);
  assert.equal(focus.shadow, "none");
  // a stack count keeps the kit text's white space
  assert.equal(await l.script("return getComputedStyle(document.querySelector('.lcr-inventory-grid .mc-item__count')).whiteSpace"), "pre");
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-inventory-grid .mc-slot')].filter((s) => s.tabIndex === 0).length"), 1);
});

test("selling two lines raises the points in the top bar by the server's answers", async () => {
  assert.equal(await points(), "12,500P");
  await until(() => l.script("return !!document.querySelector('.lcr-inventory-sell .lcr-sell-go:not(:disabled)')"), "the sale panel");
  assert.deepEqual(await texts(".lcr-sell-go"), ["판매 · 375P", "판매 · 80P"]);

  await clickText(".lcr-sell-go", "판매 · 375P");
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-sell-go')].map((b) => b.disabled)"), [true, true]);
  await until(async () => (await text(".lcr-inventory-sell-notice"))?.startsWith("판매 완료"), "the first sale");
  assert.equal(await text(".lcr-inventory-sell-notice"), "판매 완료 · 다이아몬드 15개 · 375P");
  await until(async () => (await points()) === "12,875P", "the points after the first sale");

  // the second line, with an amount set by the keyboard
  await click('input[aria-label="철 주괴 판매 수량"]');
  await l.script("const i = document.querySelector(arguments[0]); i.select(); return true", ['input[aria-label="철 주괴 판매 수량"]']);
  await keys("2", "5");
  await until(async () => (await texts(".lcr-sell-go")).includes("판매 · 50P"), "the typed amount");
  // the game button after the field takes the focus as its highlighted frame, with no outline or ring
  await keys(KEY.tab);
  const button = await focusLook();
  assert.match(button.className, /\bmc-button\b/);
  assert.equal(button.visible, true);
  assert.equal(button.outline[0], "none");
  assert.equal(button.shadow, "none");
  await clickText(".lcr-sell-go", "판매 · 50P");
  await until(async () => (await text(".lcr-inventory-sell-notice")) === "판매 완료 · 철 주괴 25개 · 50P", "the second sale");
  await until(async () => (await points()) === "12,925P", "the points after the second sale");
  // the page followed the server's new report: 15 iron ingots left, no diamonds to sell
  await until(async () => (await texts(".lcr-sell-go")).join() === "판매 · 0P,판매 · 30P", "the new inventory");
  assert.deepEqual(sales.map((s) => s.items), [[{ material: "DIAMOND", amount: 15 }], [{ material: "IRON_INGOT", amount: 25 }]]);
});

test("a refused sale shows the server's own words; its retry carries the same key", async () => {
  refusals.push([409, { message: "  잠시 후 다시 판매해 주세요  " }]);
  await clickText(".lcr-sell-go", "판매 · 30P");
  await until(() => text(".lcr-inventory-sell-notice [role=alert]"), "the refusal");
  assert.equal(await l.script("return document.querySelector('.lcr-inventory-sell-notice [role=alert]').textContent"), "  잠시 후 다시 판매해 주세요  ");
  assert.equal(await points(), "12,925P");
  await screenshot("inventory-refused", [".lcr-inventory-viewer"]);
  await clickText(".lcr-sell-go", "판매 · 30P");
  await until(async () => (await text(".lcr-inventory-sell-notice")) === "판매 완료 · 철 주괴 15개 · 30P", "the retried sale");
  const [refused, retried] = sales.slice(-2);
  assert.deepEqual(retried.items, refused.items);
  assert.equal(retried.key, refused.key);
  assert.notEqual(retried.key, sales[0].key);
});

test("the character page: the RPG character named through the catalogue", async () => {
  await clickText(".lcr-topbar-tab", "캐릭터");
  await until(() => text(".lcr-rpg-level"), "the character");
  assert.deepEqual(await texts(".lcr-rpg-class-row .badge"), ["전사", "광전사"]);
  assert.equal(await text(".lcr-rpg-level"), "Lv.27");
  assert.equal(await l.script("return document.querySelector('[aria-label=\"경험치 진행\"]').getAttribute('aria-valuenow')"), "68");
  // ids the catalogue does not know are shown as they are
  assert.deepEqual(await texts(".lcr-rpg-item-name"), ["철 검", "mystery_helm", "루비 반지"]);
  assert.deepEqual(await texts(".lcr-rpg-skill-chip-name"), ["베기", "whirlwind", "광맥 캐기"]);
  await screenshot("character");
});

test("the quests sub-tab: objectives with their progress, the report hint, rewards", async () => {
  await clickText(".lcr-shop-subtab", "퀘스트");
  await until(() => text(".lcr-quest-row"), "the quests");
  assert.deepEqual(await texts(".card-title"), ["진행 중 (2)", "수주 가능 (1)"]);
  assert.deepEqual(
    await l.script("return [...document.querySelectorAll('.lcr-quest-objectives [role=progressbar]')].map((b) => [b.getAttribute('aria-label'), b.getAttribute('aria-valuenow')])"),
    [["처치 진행", "75"], ["도달 진행", "100"]],
  );
  assert.equal(await l.script("return document.querySelectorAll('.lcr-quest-report-hint').length"), 1);
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-quest-reward-chip')].map((c) => c.textContent)"), [
    "골드12,000",
    "EXP50",
    "보석5",
    "골드300",
  ]);
  await screenshot("quests");
});

test("the dungeons sub-tab: the ranking of each dungeon and the player's clears", async () => {
  await clickText(".lcr-shop-subtab", "던전 랭킹");
  await until(async () => (await texts(".lcr-rank-row:not(.lcr-rank-row--head)")).length === 4, "the first ranking");
  assert.deepEqual(await texts(".lcr-rank-row:not(.lcr-rank-row--head) .lcr-rank-col-time"), ["1:23.042", "1:30.500", "1:41.000", "62:03.004"]);
  assert.equal(await l.script("return document.querySelectorAll('.lcr-rank-row .badge').length"), 3);
  assert.equal(await text(".lcr-myclear-meta"), "1:30.500 · 4인");
  await screenshot("dungeons");
  await clickText(".lcr-dungeon-tab", "마법사의 탑");
  await until(async () => (await texts(".lcr-rank-col-time")).join() === "기록,0:59.999", "the second dungeon's ranking");
  assert.ok(community.log.includes("GET hud/dungeon/d%2F2/ranking"), "an id with a slash is one path segment");
});

test("the dungeon ranking's times and party sizes read on one line with the largest values, at 1100 and 900 px", async () => {
  rankings["d/2"] = [row(1, "QvSteve", 359999999, 1234567), row(2, "QvAlex", 35999999, 4294967295), row(12345678, "Late", 3599999999, 12)];
  await clickText(".lcr-dungeon-tab", "지하 묘지");
  await until(async () => (await texts(".lcr-rank-row:not(.lcr-rank-row--head)")).length === 4, "the first ranking");
  await clickText(".lcr-dungeon-tab", "마법사의 탑");
  await until(async () => (await texts(".lcr-rank-col-time")).join() === "기록,5999:59.999,599:59.999,59999:59.999", "the large ranking");
  assert.deepEqual(await texts(".lcr-rank-row:not(.lcr-rank-row--head) .lcr-rank-col-party"), ["1234567인", "4294967295인", "12인"]);
  assert.deepEqual(await labelsOnManyLinesAt(l, [1100, 900], settlePage), []);
});

test("the screenshots sub-tab: the game folder's newest first, and a lightbox that keeps the focus", async () => {
  await clickText(".lcr-shop-subtab", "스크린샷");
  await until(async () => (await l.script("return document.querySelectorAll('.lcr-shot-thumb').length")) === 3, "the screenshots");
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-shot-thumb')].map((b) => b.title)"), ["shot-002.png", "shot-001.png", "shot-000.png"]);
  await screenshot("screenshots");
  await click(".lcr-shot-thumb");
  await until(() => text(".lcr-shot-lightbox-name"), "the lightbox");
  assert.equal(await text(".lcr-shot-lightbox-name"), "shot-002.png");
  await screenshot("screenshot-lightbox");
  // the focus stays inside while it is open
  for (let i = 0; i < 3; i++) {
    await keys(KEY.tab);
    assert.ok(await l.script("return !!document.activeElement.closest('.lcr-shot-lightbox')"), "the focus stays in the lightbox");
  }
  await keys(KEY.escape);
  await until(async () => (await text(".lcr-shot-lightbox")) === null, "Escape to close it");
  await click(".lcr-shot-thumb:nth-child(2)");
  await until(() => text(".lcr-shot-lightbox-name"), "the lightbox again");
  // The picture is pressed as a player sees it: decoded, laid out and done popping in.
  await until(() => l.script("const i = document.querySelector('.lcr-shot-lightbox-image img'); return !!i && i.complete && i.naturalWidth > 0"), "the enlarged picture");
  await settlePage(l);
  await click(".lcr-shot-lightbox-image");
  await until(async () => (await text(".lcr-shot-lightbox")) === null, "the image to close it");
});

test("malformed community answers: the shop, its auction, gacha and economy, the inventory, the sale panel and the quests still draw", async () => {
  malformed.on = true;
  const crashed = () => l.script("return document.body.innerText.includes('화면을 그리는 중 문제가 생겼습니다.')");
  // a view's own failure face, or a value that was not read, anywhere on the page
  const failed = () => l.script("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '다시 시도')");
  const unread = () => l.script("return document.body.innerText.match(/NaN|undefined|null|Invalid Date|\\[object/)?.[0] ?? null");
  const settled = async () => {
    assert.equal(await crashed(), false);
    assert.equal(await failed(), false);
    assert.equal(await unread(), null);
  };
  // the window keeps this mark until it is reloaded
  await l.script("window.__notReloaded = true");

  await clickText(".lcr-topbar-tab", "상점");
  await until(async () => (await l.script("return document.querySelectorAll('.lcr-goods-card').length")) === 2, "the goods grid");
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-goods-card')].map((c) => c.getAttribute('aria-label'))"), [" 구매", "경험치 부스터 구매"]);
  assert.deepEqual(await texts(".lcr-filter-chip"), ["전체 2", "기타 1", "키트 1"]);
  await clickText(".lcr-segment-item", "구매 내역");
  await until(() => text(".lcr-orders-row:not(.lcr-orders-row--head)"), "the purchase history");
  assert.deepEqual(await texts(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-orders-num, .lcr-orders-row:not(.lcr-orders-row--head) .lcr-orders-chip"), ["—", "toString"]);
  assert.equal(await crashed(), false);

  // the auction board: an end that is no date reads "—", an empty rarity draws no chip
  await clickText(".lcr-segment-item", "경매장");
  await until(async () => (await texts(".lcr-auction-card-name")).length === 3, "the auction cards");
  assert.deepEqual(await texts(".lcr-auction-card-name"), ["다이아몬드 검", "활", "철 검"]);
  assert.deepEqual(await texts(".lcr-auction-price"), ["7,500 골드", "7,500", "5,000 골드", "20,000 골드"]);
  const ends = await texts(".lcr-auction-card dd.lcr-text-sm");
  assert.equal(ends[1], "—");
  assert.match(ends[0], /^12\. 20\. /);
  assert.deepEqual(await texts(".lcr-auction-card .lcr-rarity"), ["에픽", "에픽"]);
  assert.deepEqual(await contents(".lcr-auction-balance"), ["골드 123,456", "보석 42"]);
  await settled();

  await clickText(".lcr-segment-item", "가챠");
  await until(async () => (await texts(".lcr-gacha-pool")).length === 2, "the gacha pools");
  assert.deepEqual(await texts(".lcr-gacha-pool strong"), ["여름 가챠", "—"]);
  assert.deepEqual(await texts(".lcr-gacha-pool .lcr-rarity"), ["울트라레어 0.6%", "노말 80%", "UR 12.5%"]);
  await settled();

  await clickText(".lcr-segment-item", "경제 현황");
  await until(async () => (await texts(".lcr-econ-stat-value")).length === 5, "the economy figures");
  assert.deepEqual(await texts(".lcr-econ-stat-value"), ["600G", "42💎", "321명", "1,000G", "400G"]);
  assert.deepEqual(await texts(".lcr-econ-ratio-badge"), ["판정 보류"]);
  assert.deepEqual(await texts(".lcr-econ-dist-label"), ["0-1k", ""]);
  await settled();

  await clickText(".lcr-topbar-tab", "인벤토리");
  await until(async () => (await text(".lcr-inventory-detail"))?.trimEnd().endsWith("주 손"), "the held sword's tooltip");
  assert.match(await text(".lcr-inventory-detail"), /Sharpness|날카로움/);
  assert.deepEqual(
    await l.script("return [...document.querySelectorAll('.lcr-inventory-gear .mc-slot')].map((s) => !!s.querySelector('.mc-slot__item'))"),
    [false, true, false, true],
  );
  assert.ok(await l.script("return !!document.querySelector('.lcr-inventory-viewer canvas')"), "the player model with its armour");
  await until(async () => (await texts(".lcr-sell-go")).join() === "판매 · 0P", "the sale panel at a price read as 0");

  // a sale answered without totalPoints settles: the panel is released and the inventory loads again
  const reads = () => community.log.filter((e) => e === "GET inventory").length;
  const before = reads();
  await clickText(".lcr-sell-go", "판매 · 0P");
  await until(async () => (await text(".lcr-inventory-sell-notice")) === "판매 완료 · 다이아몬드 5개 · 0P", "the sale's notice");
  await until(() => reads() > before, "the inventory loaded again");
  await until(async () => (await l.script("return [...document.querySelectorAll('.lcr-sell-go')].every((b) => b.textContent !== '판매 중…')")), "the panel released");
  assert.equal(await crashed(), false);

  // the character page: the quests, a quest without a type drawing no empty badge; the character
  await clickText(".lcr-topbar-tab", "캐릭터");
  await clickText(".lcr-shop-subtab", "퀘스트");
  await until(async () => (await texts(".lcr-quest-title")).length === 2, "the quests");
  assert.deepEqual(await texts(".card-title"), ["진행 중 (2)"]);
  assert.deepEqual(await texts(".lcr-quest-row-head .badge"), ["일일"]);
  assert.deepEqual(await contents(".lcr-quest-objectives .lcr-row-between"), ["처치 · minecraft:wolf3/4", "SWIM0/0"]);
  await settled();
  await clickText(".lcr-shop-subtab", "캐릭터");
  await until(async () => (await text(".lcr-rpg-level")) === "Lv.27", "the character page");
  await settled();
  assert.equal(await l.script("return window.__notReloaded === true"), true, "the window was never reloaded");
});
