// The 22 community commands on the real program (loopback build) against the fake community server, with
// the launcher token kept in the Secret Service. Run through tests/e2e/run.sh.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { fakeControl, startCommunityFake, startLauncher, storeLauncherToken } from "../e2e/harness.mjs";

// Each command with its arguments and the answer the launcher must give for the fake's sample document.
const answers = JSON.parse(readFileSync(new URL("./answers.json", import.meta.url), "utf8"));
const port = process.env.QV_LOOPBACK_PORT;
const api = `https://api.localhost:${port}`;
const base = "/api/minecraft/launcher/";

// The route each command asks for and the label its failures carry.
const routes = {
  fetch_shop_items: ["GET", "shop/items", "shop/items"],
  purchase_shop_item: ["POST", "shop/purchase", "shop/purchase"],
  fetch_shop_orders: ["GET", "shop/orders", "shop/orders"],
  fetch_sell_status: ["GET", "shop/sell", "shop/sell"],
  sell_items: ["POST", "shop/sell", "shop/sell"],
  fetch_inventory: ["GET", "inventory", "inventory"],
  fetch_auctions: ["GET", "auction/listings", "auction/listings"],
  fetch_auction_detail: ["GET", "auction/listings/a1", "auction/detail"],
  place_auction_bid: ["POST", "auction/listings/a1/bid", "auction/bid"],
  buyout_auction: ["POST", "auction/listings/a1/buyout", "auction/buyout"],
  fetch_mc_wallet: ["GET", "auction/wallet", "auction/wallet"],
  fetch_gacha_pools: ["GET", "gacha/pools", "gacha/pools"],
  pull_gacha: ["POST", "gacha/pull", "gacha/pull"],
  fetch_rpg: ["GET", "hud/rpg", "hud/rpg"],
  fetch_rpg_catalog: ["GET", "hud/rpg/catalog", "hud/rpg/catalog"],
  fetch_quest: ["GET", "hud/quest", "hud/quest"],
  fetch_economy_health: ["GET", "hud/economy", "hud/economy"],
  fetch_dungeons: ["GET", "hud/dungeon/list", "hud/dungeon/list"],
  fetch_dungeon_ranking: ["GET", "hud/dungeon/d1/ranking", "hud/dungeon/ranking"],
  fetch_my_clears: ["GET", "hud/dungeon/my-clears", "hud/dungeon/my-clears"],
  fetch_server_status: ["GET", "hud/server-status", "hud/server-status"],
  fetch_online_members: ["GET", "hud/online-members", "hud/online-members"],
};

// A request to the fake server's control routes, over TLS with the test CA.
const control = (method, path, body) =>
  fakeControl(Number(port), method, path, body === undefined ? "" : JSON.stringify(body));
const queue = (method, path, replies) => control("POST", "/__community/queue", { method, path: base + path, replies });
const requests = () => control("GET", "/__community/requests");

let server;
let l;
before(async () => {
  await storeLauncherToken("tok-e2e");
  server = await startCommunityFake(Number(port));
  l = await startLauncher();
});

after(async () => {
  await l?.stop();
  server?.kill("SIGTERM");
});

// The answer as the page holds it, written out in the page (WebDriver would not keep the key order).
const invokeText = (command, args) =>
  l.asyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, text: JSON.stringify(value) }),
       (error) => done({ ok: false, error }));`,
    [command, args],
  );

test("every community command answers the server's document, typed answers in their declared order", async () => {
  for (const { command, args, answer } of answers) {
    const got = await invokeText(command, args);
    assert.equal(got.ok, true, `${command}: ${got.error}`);
    // the page parses the text, so compare in its terms: same values, keys in the same order
    assert.equal(got.text, JSON.stringify(JSON.parse(answer)), command);
  }
  const log = await requests();
  assert.equal(log.length, answers.length);
  for (const r of log) assert.equal(r.authorization, "Bearer tok-e2e");
});

test("a 500 answers the refusal text under each command's label", async () => {
  for (const { command, args } of answers) {
    const [method, path, label] = routes[command];
    await queue(method, path, [{ status: 500, body: "{}" }]);
    const got = await l.invoke(command, args);
    assert.equal(got.ok, false, command);
    const query = command === "fetch_my_clears" ? "?page=1&pageSize=20" : "";
    const want =
      command === "sell_items"
        ? "인증 실패: shop/sell 거부: HTTP 500 Internal Server Error"
        : `인증 실패: ${label} 거부: 500 Internal Server Error (${api}${base}${path}${query})`;
    assert.equal(got.error, want, command);
  }
});

test("a purchase answered 412 fails with the price-changed text", async () => {
  await queue("POST", "shop/purchase", [{ status: 412, body: "{}" }]);
  const got = await l.invoke("purchase_shop_item", { itemId: "g1", quantity: 3, expectedUnitPrice: 1400 });
  assert.deepEqual(got, { ok: false, error: "가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요." });
});

test("a purchase repeated after a dropped connection carries the same idempotency key", async () => {
  await queue("POST", "shop/purchase", [{ hangUp: true }]);
  const args = { itemId: "g7", quantity: 2, expectedUnitPrice: 300 };
  const dropped = await l.invoke("purchase_shop_item", args);
  assert.equal(dropped.ok, false);
  assert.match(dropped.error, /^인증 실패: shop\/purchase 요청 실패: /);
  assert.equal((await l.invoke("purchase_shop_item", args)).ok, true);
  assert.equal((await l.invoke("purchase_shop_item", args)).ok, true);
  const keys = (await requests())
    .filter((r) => r.path === `${base}shop/purchase` && JSON.parse(r.body).itemId === "g7")
    .map((r) => r.idempotencyKey);
  assert.equal(keys.length, 3);
  assert.match(keys[0], /^lch-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+$/);
  assert.equal(keys[1], keys[0]);
  assert.notEqual(keys[2], keys[1]); // the second attempt was answered: a new purchase gets a new key
});

test("an auction id is sent as one encoded path segment", async () => {
  const got = await l.invoke("fetch_auction_detail", { id: "../admin" });
  assert.equal(got.ok, true, got.error);
  const last = (await requests()).at(-1);
  assert.equal(last.path, `${base}auction/listings/..%2Fadmin`);
  const refused = await l.invoke("fetch_auction_detail", { id: ".." });
  assert.deepEqual(refused, { ok: false, error: '인증 실패: auction/detail 요청 실패: 주소에 쓸 수 없는 id ".."' });
});
