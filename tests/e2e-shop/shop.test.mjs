// The shop tab on the real program (loopback build), signed in, in the frame: each segment with the
// community's documents and a committed screenshot, the viewer's points in the top bar; a purchase that lands
// in the purchase history with its delivery state and the pending count; a purchase refused for a changed
// price, confirmed again in the same dialog at the new price; a bid and a buy-out with the wallet read again, a
// refused buy-out in the failure colour; the goods' skeleton while they load, order pictures in their box;
// a ten-pull with its rewards; the economy figures; a long purchase history drawn only where it is seen.
// Driven by keyboard only. The Microsoft fake (program) and the community API (this process) answer.
// Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import {
  KEY as KEYS,
  focusedControl,
  pressKeys,
  startLauncher,
  startMicrosoftFake,
  storeLauncherToken,
  waitFor,
} from "../e2e/harness.mjs";
import { signInThroughBackend, startCommunity } from "../e2e-signin/community.mjs";
import { labelsOnManyLinesAt } from "../ui/lineBreaks.mjs";
import { encodePng } from "../ui/png.mjs";
import { matchScreenshot, settlePage } from "../ui/screenshots.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const artefacts = join(here, "artefacts");
const port = Number(process.env.QV_LOOPBACK_PORT);
const signInPort = Number(process.env.QV_SIGN_IN_PORT);
const TOKEN = "qvl-shop-e2e-3b90";
const PLAYER = { mcUuid: "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", mcUsername: "QvSteve" }; // the Microsoft fake's player
const KEY = { ...KEYS, right: "\uE014", end: "\uE010", home: "\uE011", backspace: "\uE003", ctrl: "\uE009" };

// ---- the community's documents
// An order's picture, larger than the 24 px box the table gives it: a 48 px checkerboard.
const THUMBNAIL = `data:image/png;base64,${encodePng({
  width: 48,
  height: 48,
  rgba: Uint8Array.from({ length: 48 * 48 * 4 }, (_, i) => ((((i >> 2) % 48 >> 3) + ((i >> 2) / 48 >> 3)) % 2 ? 60 : 220)),
}).toString("base64")}`;
const order = (id, deliveryStatus, over = {}) => ({
  id,
  itemName: "경험치 부스터",
  itemThumbnail: "",
  quantity: 1,
  createdAt: "2026-12-14T15:30:00Z",
  totalPrice: 1500,
  deliveryStatus,
  ...over,
});
const goods = (pointsPrice) => ({
  items: [
    { id: "g1", name: "경험치 부스터", category: "BOOST", pointsPrice, stock: null, isActive: true, thumbnail: "", mcItemData: { command: "give @p minecraft:experience_bottle" } },
    { id: "g2", name: "칭호", category: "TITLE", pointsPrice: null, stock: 0, isActive: false },
  ],
  total: 2,
});
const listing = (over) => ({
  id: "a1", itemName: "다이아몬드 검", itemRarity: "EPIC", itemLevel: 30, itemData: {}, startPrice: 1000,
  buyoutPrice: 20000, currentBid: 7500, currency: "GOLD", status: "ACTIVE", expiresAt: "2026-12-20T12:00:00Z", ...over,
});
const list = (...items) => ({ items, total: items.length, page: 1, pageSize: 20 });
const wallet = (gold) => ({ mcPlayerUuid: "0f3a9c2e8b7d4e6fa1b2c3d4e5f60718", gold, gem: 42 });

// Each route's document, answered unless replies were queued for it.
const documents = {
  "GET surfaces": { rpg: true },
  "GET viewer": { discordId: "412345678901234567", displayName: "큐보", points: 12500, siteProgress: { level: 3 } },
  "GET shop/items": goods(1500),
  "POST shop/purchase": { orderId: "o9", itemName: "경험치 부스터", quantity: 1, totalPrice: 1500 },
  "GET shop/orders": { orders: [order("o1", "DELIVERED", { quantity: 2, totalPrice: 3000, createdAt: "2026-12-01T09:00:00Z", itemThumbnail: THUMBNAIL })] },
  "GET auction/listings": list(listing({})),
  "GET auction/listings/a1": listing({ bids: [] }),
  "POST auction/listings/a1/bid": listing({}),
  "POST auction/listings/a1/buyout": listing({}),
  "GET auction/wallet": wallet(123456),
  "GET gacha/pools": [{ id: "summer", name: "여름 가챠", costType: "GEM", costAmount: 10, pityCount: 90, startsAt: "2026-07-01T00:00:00Z", endsAt: null, rarityRates: [{ rarity: "SSR", probability: 0.6 }, { rarity: "N", probability: 80 }], banner: "x.png" }],
  "POST gacha/pull": { poolId: "summer", count: 1, totalCost: 10, costType: "GEM", pityCounter: 12, results: [] },
  "GET hud/economy": {
    totalGoldEarned: 1000000, totalGoldSpent: 800000, circulatingGold: 200000, circulatingGem: 5000, sinkFaucetRatio: 0.8,
    goldFlow: { windowDays: 7, mintedTotal: 50000, burnedTotal: 61700, burnToMintRatio: 1.234 }, walletCount: 321,
    distribution: [{ label: "0-1k", min: 0, count: 200 }, { label: "1k+", min: 1000, count: 121 }],
  },
};
const queued = {};
const answer = (k) => queued[k]?.shift() ?? [200, documents[k]];
const routes = Object.fromEntries(Object.keys(documents).map((k) => [k, () => answer(k)]));
// the goods wait while a test holds them, so that the page's state while they load can be seen
let holdGoods = null;
routes["GET shop/items"] = async () => {
  await holdGoods;
  return answer("GET shop/items");
};
// a pull is answered after a moment, so that the page's state while it runs can be seen
routes["POST gacha/pull"] = () => new Promise((r) => setTimeout(() => r(answer("POST gacha/pull")), 400));
// Replies for the next requests of a route, in order (then its document again); a number is a bare status.
const queue = (method, path, ...bodies) =>
  (queued[`${method} ${path}`] ??= []).push(...bodies.map((b) => (typeof b === "number" ? [b, {}] : [200, b])));
// The bodies of the requests the community saw on a route.
const requests = (method, path) => {
  const key = `${method} ${path}`;
  return community.log.filter((e) => e === key || e.startsWith(`${key} `)).map((e) => e.slice(key.length + 1));
};

let microsoftFake;
let community;
let l;
before(async () => {
  microsoftFake = await startMicrosoftFake(signInPort, process.env.QV_LOOPBACK_CA_DIR);
  await storeLauncherToken(TOKEN);
  community = await startCommunity({ port, caDir: process.env.QV_LOOPBACK_CA_DIR, token: TOKEN, routes });
  community.link = PLAYER;
  l = await startLauncher();
  await l.command("POST", "/window/rect", { width: 1100, height: 800 });
  await signInThroughBackend(l, signInPort);
  await waitFor(() => l.script("return !!document.querySelector('.lcr-topbar')"), 15000, "the frame");
});

after(async () => {
  await l?.stop();
  microsoftFake?.kill("SIGTERM");
  await community?.close();
});

// ---- reading and driving the page

const text = (selector) => l.script("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const texts = (selector) => l.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", [selector]);
const until = (check, what, ms = 15000) => waitFor(check, ms, what);
// Waits until the element reads the text; a time-out reports what it reads instead.
async function shows(selector, want) {
  try {
    await until(async () => (await text(selector)) === want, `${selector} to read ${JSON.stringify(want)}`);
  } catch (e) {
    assert.equal(await text(selector), want, e.message);
    throw e;
  }
}
const keys = (...sequence) => pressKeys(l, ...sequence);
const typeText = (value) => keys(...value.split(""));
const focused = () => focusedControl(l);
async function tabTo(name, { back = false, limit = 30 } = {}) {
  for (let i = 0; i < limit; i++) {
    const f = await focused();
    if (f?.name === name) return f;
    await keys(back ? [KEY.shift, KEY.tab] : KEY.tab);
  }
  assert.fail(`Tab never reached "${name}" (focus on ${JSON.stringify(await focused())})`);
}
async function press(name) {
  await tabTo(name);
  await keys(KEY.enter);
}
// Moves along the segment switch with the arrow keys to the named segment.
async function segment(name) {
  await tabTo(await text(".lcr-segment-item--active"));
  for (let i = 0; i < 5 && (await text(".lcr-segment-item--active")) !== name; i++) await keys(KEY.right);
  assert.equal(await text(".lcr-segment-item--active"), name);
  assert.equal((await focused()).name, name);
}
async function screenshot(name) {
  await settlePage(l);
  await matchScreenshot(l, artefacts, name);
}
// The computed colour of the element's text, and those of the given colours set on a probe inside it.
const colours = (selector, ...probes) =>
  l.script(
    `const e = document.querySelector(arguments[0]);
     return [getComputedStyle(e).color, ...arguments[1].map((c) => {
       const p = document.createElement("span"); p.style.color = c; e.append(p);
       const v = getComputedStyle(p).color; p.remove(); return v;
     })];`,
    [selector, probes],
  );


// ---- the walk

test("the goods: opened by the frame's tab, with chips, cards and the purchase dialog, reached from the keyboard", async () => {
  await shows(".lcr-topbar-points", "12,500P");
  let release;
  holdGoods = new Promise((r) => (release = r));
  await press("상점");
  // while the goods load: eight placeholder cards, each a padded column whose three bars keep their gaps
  await until(async () => (await l.script("return document.querySelectorAll('.lcr-skeleton-card').length")) === 8, "the goods' skeleton");
  const placeholder = await l.script(
    `const c = document.querySelector(".lcr-skeleton-card"); const s = getComputedStyle(c); const r = c.getBoundingClientRect();
     const bars = [...c.children].map((b) => b.getBoundingClientRect());
     return { gap: s.rowGap, padding: s.padding, border: s.borderTopWidth + " " + s.borderTopStyle,
              inside: bars.every((b) => b.top >= r.top + 14 && b.bottom <= r.bottom - 14 && b.left >= r.left + 14 && b.right <= r.right - 14),
              between: bars.slice(1).map((b, i) => Math.round(b.top - bars[i].bottom)) };`,
  );
  assert.deepEqual(placeholder, { gap: "10px", padding: "14px", border: "1px solid", inside: true, between: [10, 10] });
  // the shimmer held at its start, so that the picture is the same on every run
  await l.script("document.getAnimations().forEach((a) => { a.pause(); a.currentTime = 0; })");
  await screenshot("goods-loading");
  holdGoods = null;
  release();
  await shows(".lcr-topbar-tab--active", "상점");
  await shows(".lcr-chip-row .lcr-filter-chip", "전체 2");
  assert.equal(await text(".lcr-shop-balance-value"), "12,500P");
  assert.deepEqual(await texts(".lcr-filter-chip"), ["전체 2", "기타 1", "기타 1"]);
  assert.deepEqual(await texts(".lcr-goods-meta"), ["1,500P", "품절"]);
  assert.equal(await l.script("return document.querySelectorAll('.lcr-goods-card:disabled').length"), 1);
  await screenshot("goods");
  const card = await tabTo("경험치 부스터 구매");
  assert.equal(card.ring, true, "the card shows its focus ring");
  await keys(KEY.enter);
  await shows(".lcr-buy-unit", "1,500P / 개");
  assert.equal((await focused()).name, "수량 증가");
  await keys(KEY.enter, KEY.enter);
  await shows(".lcr-buy-total", "4,500P");
  await screenshot("purchase");
  await keys(KEY.escape);
  await until(async () => (await text('[role="dialog"]')) === null, "the dialog to close");
});

test("a purchase answered with a price change shows the new price in the open dialog; the player confirms again", async () => {
  await press("경험치 부스터 구매");
  await shows(".lcr-buy-unit", "1,500P / 개");
  queue("POST", "shop/purchase", 412);
  queue("GET", "shop/items", goods(1800));
  await press("구매");
  await shows('[role="dialog"] [role="alert"]', "가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요.");
  await shows(".lcr-buy-unit", "1,800P / 개");
  assert.equal(await text(".lcr-buy-qty-val"), "1");
  // the focus stays in the dialog: Enter confirms at the price now shown
  assert.equal((await focused()).name, "구매");
  queue("GET", "shop/orders", { orders: [order("o9", "PENDING", { createdAt: "2026-12-15T01:05:00Z", totalPrice: 1800 }), order("o1", "DELIVERED", { quantity: 2, totalPrice: 3000, itemThumbnail: THUMBNAIL })] });
  await keys(KEY.enter);
  await shows('.lcr-chip-row [role="status"]', "구매 완료 · 경험치 부스터 ×1");
  const bodies = requests("POST", "shop/purchase").map((b) => JSON.parse(b));
  assert.deepEqual(bodies, [
    { itemId: "g1", quantity: 1, expectedUnitPrice: 1500 },
    { itemId: "g1", quantity: 1, expectedUnitPrice: 1800 },
  ]);
});

test("the purchase shows in 구매 내역 with its delivery state, and the switch counts it as awaited", async () => {
  await shows(".lcr-shop-head .badge--info", "지급 대기 1");
  await segment("구매 내역");
  await shows(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-orders-chip", "지급 대기");
  assert.deepEqual(await texts(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-orders-chip"), ["지급 대기", "지급 완료"]);
  assert.deepEqual(await texts(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-orders-date"), ["12. 15. 10:05", "12. 15. 00:30"]);
  assert.deepEqual(await texts(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-below-text"), ["경험치 부스터", "경험치 부스터 ×2"]);
  // the picture fills its 24 px box, whatever its own size
  await until(() => l.script("const i = document.querySelector('.lcr-orders .lcr-below-icon img'); return !!i && i.complete"), "the thumbnail");
  assert.deepEqual(
    await l.script("const r = document.querySelector('.lcr-orders .lcr-below-icon img').getBoundingClientRect(); return [r.width, r.height]"),
    [24, 24],
  );
  await screenshot("orders");
});

test("auction: a bid and a buy-out, each answered with the wallet read again", async () => {
  queue("GET", "auction/listings", list(listing({}), listing({ id: "a2", itemName: "§6황금 사과", itemRarity: "LEGENDARY", buyoutPrice: null, currentBid: 0, currency: "GEM", startPrice: 30 })), list(listing({ currentBid: 8000 })), list());
  queue("GET", "auction/wallet", wallet(123456), wallet(115456), wallet(95456));
  await segment("경매장");
  await shows(".lcr-auction-balance--gold", "골드 123,456");
  assert.deepEqual(await texts(".lcr-auction-price"), ["7,500 골드", "20,000 골드", "30 보석"]);
  assert.equal(await l.script("return document.querySelectorAll('.lcr-auction-card .btn').length"), 3); // no buy-out without its price
  await screenshot("auction");

  await press("입찰하기");
  await shows("#lcr-auction-bid-title", "입찰하기");
  assert.equal((await focused()).name, "", "the amount field has the focus");
  assert.equal(await l.script("return document.activeElement.id"), "lcr-auction-bid-input");
  assert.equal(await l.script("return document.activeElement.value"), "7501");
  await keys([KEY.ctrl, "a"], KEY.backspace);
  await typeText("1.5");
  await shows(".lcr-auction-bid-actions .btn--primary", "입찰");
  assert.equal(await l.script("return document.querySelector('.lcr-auction-bid-actions .btn--primary').disabled"), true);
  await keys([KEY.ctrl, "a"], KEY.backspace);
  await typeText("200000");
  await shows(".lcr-purchase-insufficient.lcr-text-xs", "골드가 부족합니다.");
  await keys([KEY.ctrl, "a"], KEY.backspace);
  await typeText("8000");
  await keys(KEY.enter);
  await shows(".lcr-shop-toast", "입찰 완료 — 추월 시 자동 환불됩니다.");
  await shows(".lcr-auction-balance--gold", "골드 115,456");

  // a refused buy-out reads in the failure colour; the next one, answered, in the success colour
  queue("POST", "auction/listings/a1/buyout", 409);
  await press("즉시구매");
  await until(async () => (await text(".lcr-shop-toast"))?.startsWith("즉시구매 실패: 인증 실패: auction/buyout 거부: "), "the refused buy-out");
  const [failed, destructive] = await colours(".lcr-shop-toast", "oklch(var(--destructive))");
  assert.equal(failed, destructive);
  await press("즉시구매");
  await shows(".lcr-shop-toast", "낙찰 완료 — 게임 접속 시 우편함에서 수령하세요.");
  const [done, success] = await colours(".lcr-shop-toast", "oklch(var(--success))");
  assert.equal(done, success);
  await shows(".lcr-auction-balance--gold", "골드 95,456");
  assert.deepEqual(requests("POST", "auction/listings/a1/bid"), ['{"amount":8000}']);
  assert.equal(requests("POST", "auction/listings/a1/buyout").length, 2);
});

test("gacha: a ten-pull holds the pool's buttons at 뽑는 중… while it runs, then shows the rewards in order", async () => {
  await segment("가챠");
  await shows(".lcr-auction-balance--gem", "보석 42");
  await screenshot("gacha");
  const results = Array.from({ length: 10 }, (_, i) => ({
    itemId: `r${i}`, rewardType: "WEAPON", rewardRefId: `w${i}`, rewardName: i === 9 ? "전설의 검" : `나무 검 ${i + 1}`,
    rarity: i === 9 ? "SSR" : "N", isPity: i === 9,
  }));
  queue("POST", "gacha/pull", { poolId: "summer", count: 10, totalCost: 100, costType: "GEM", pityCounter: 0, results });
  // every state the pool's buttons pass through, as the page draws them
  await l.script(
    `window.__pullStates = [];
     const seen = () => window.__pullStates.push([...document.querySelectorAll(".lcr-gacha-pool .btn")].map((b) => b.textContent + (b.disabled ? "×" : "")).join("|"));
     new MutationObserver(seen).observe(document.querySelector(".lcr-shop"), { subtree: true, childList: true, characterData: true, attributes: true });`,
  );
  await tabTo("10회");
  await keys(KEY.enter, KEY.enter);
  await shows(".lcr-gacha-results strong", "뽑기 결과");
  const states = await l.script("return window.__pullStates");
  assert.ok(states.includes("뽑는 중…×|뽑는 중…×"), JSON.stringify(states));
  assert.equal(states.at(-1), "1회|10회");
  assert.equal(requests("POST", "gacha/pull").length, 1, "a second Enter while pulling sends nothing");
  const rows = await texts(".lcr-gacha-result-list li");
  assert.equal(rows.length, 10);
  assert.equal(rows[0], "나무 검 1N");
  assert.equal(rows[9], "전설의 검SSR천장");
  await screenshot("gacha-results");
  await press("확인");
  await until(async () => (await text(".lcr-gacha-results")) === null, "the results to close");
});

test("economy: the fake's figures, verdict and distribution drawn", async () => {
  await segment("경제 현황");
  await shows(".lcr-econ-ratio-badge", "1.23 · 소각 우세");
  assert.deepEqual(await texts(".lcr-econ-stat-value"), ["200,000G", "5,000💎", "321명", "1,000,000G", "800,000G"]);
  assert.equal(await text(".lcr-econ-ratio .lcr-text-sm"), "최근 7일 소각/발행");
  assert.deepEqual(await l.script("return [...document.querySelectorAll('.lcr-econ-dist-bar > span')].map((e) => e.style.width)"), ["100%", "61%"]);
  await screenshot("economy");
});

test("a long purchase history puts only the rows in sight into the page, and the keyboard scrolls it", async () => {
  const many = Array.from({ length: 3000 }, (_, i) => order(`o${i}`, i % 2 ? "DELIVERED" : "MAILBOX", { itemName: `주문 ${i + 1}` }));
  documents["GET shop/orders"] = { orders: many };
  // the points button opens the shop afresh, which reads the orders again
  await tabTo("보유 포인트 12,500P", { back: true });
  await keys(KEY.enter);
  await shows(".lcr-segment-item--active", "상품");
  await segment("구매 내역");
  await shows(".lcr-orders-row:not(.lcr-orders-row--head) .lcr-below-text", "주문 1");
  const drawn = () => l.script("return document.querySelectorAll('.lcr-orders-row:not(.lcr-orders-row--head)').length");
  assert.ok((await drawn()) < 80, `${await drawn()} rows drawn`);
  await keys(KEY.tab); // from the segment to the table after it
  assert.equal(await l.script("return document.activeElement.getAttribute('role')"), "table");
  await keys(KEY.end);
  await until(async () => (await texts(".lcr-below-text")).includes("주문 3000"), "the last order after End");
  assert.ok((await drawn()) < 80, `${await drawn()} rows drawn at the end`);
});

test("numbers read on one line with the largest values: counts of seven digits and more, prices of nine, at 1100 and 900 px", async () => {
  const PRICE = 999999999;
  documents["GET shop/items"] = {
    items: [
      { id: "g1", name: "경험치 부스터", category: "BOOST", pointsPrice: PRICE, stock: 12345678, isActive: true, thumbnail: "" },
      { id: "g2", name: "칭호", category: "TITLE", pointsPrice: PRICE, stock: 9876543, isActive: true },
    ],
    total: 2,
  };
  documents["GET shop/orders"] = {
    orders: Array.from({ length: 12 }, (_, i) => order(`o${i}`, "DELIVERED", { quantity: 1234567, totalPrice: PRICE - i, createdAt: "2026-12-31T14:59:00Z" })),
  };
  documents["GET auction/listings"] = list(listing({ startPrice: PRICE, currentBid: PRICE, buyoutPrice: PRICE }), listing({ id: "a2", currency: "GEM", startPrice: PRICE, currentBid: 0, buyoutPrice: PRICE }));
  documents["GET auction/wallet"] = { ...wallet(1234567890), gem: 9876543210 };
  documents["GET gacha/pools"] = [{ id: "summer", name: "여름 가챠", costType: "POINT", costAmount: PRICE, pityCount: 1234567, rarityRates: [{ rarity: "SSR", probability: 0.6 }] }];
  documents["GET hud/economy"] = {
    totalGoldEarned: 123456789012345, totalGoldSpent: 98765432109876, circulatingGold: 24691356902469, circulatingGem: 9876543210, sinkFaucetRatio: 0.8,
    goldFlow: { windowDays: 365, mintedTotal: 50000, burnedTotal: 61700, burnToMintRatio: 1234.5 }, walletCount: 12345678,
    distribution: [{ label: "0-1k", min: 0, count: 1234567 }, { label: "1k-10k", min: 1000, count: 98765432 }, { label: "10k+", min: 10000, count: 7654321 }],
  };
  // the shop opened afresh reads the goods and the orders again
  await tabTo("보유 포인트 12,500P", { back: true });
  await keys(KEY.enter);
  await shows(".lcr-segment-item--active", "상품");
  await shows(".lcr-goods-stock", "재고 12345678");
  const seen = [];
  for (const [name, ready, selector] of [
    ["상품", ".lcr-goods-price", ".lcr-goods-price, .lcr-goods-stock"],
    ["구매 내역", ".lcr-orders-num", ".lcr-orders-num, .lcr-orders-date"],
    ["경매장", ".lcr-auction-price", ".lcr-auction-price, .lcr-auction-balance"],
    ["가챠", ".lcr-gacha-pool .lcr-num", ".lcr-gacha-pool .lcr-num"],
    ["경제 현황", ".lcr-econ-dist-count", ".lcr-econ-stat-value, .lcr-econ-dist-count, .lcr-econ-ratio-badge"],
  ]) {
    if ((await text(".lcr-segment-item--active")) !== name) await segment(name);
    await until(() => text(ready), `the ${name} segment's numbers`);
    seen.push(...(await texts(selector)));
    assert.deepEqual(await labelsOnManyLinesAt(l, [1100, 900], settlePage), [], `${name}: numbers on more than one line`);
    if (name === "구매 내역") {
      // the rows keep the list's one height, their numbers on one line
      const heights = await l.script("return [...document.querySelectorAll('.lcr-orders-row:not(.lcr-orders-row--head)')].map((r) => r.getBoundingClientRect().height)");
      assert.deepEqual([...new Set(heights)], [44]);
    }
  }
  for (const want of ["999,999,999P", "재고 12345678", "999,999,990P", "999,999,999 골드", "골드 1,234,567,890", "비용 포인트 999,999,999", "천장 1,234,567회", "98,765,432", "12,345,678명"]) {
    assert.ok(seen.some((t) => t.includes(want)), `${want} among ${JSON.stringify(seen)}`);
  }
});
