// The community as one small believable world, for trying the launcher by hand (`scripts/run --local`) and
// for its end-to-end test: the site's Discord link page, the launcher API with every record the launcher
// reads (the member, the gate, one content profile with its mods, resource pack and config, news, the shop,
// the inventory, auctions, gacha, the character, quests and dungeons, the launcher's update feed), the
// content host and the push channel, all on the loopback build's fixed port with its test CA.
//
//   const world = await startCommunityWorld({ port, caDir, version });  // version: the launcher's own
//   world.linkAddress(state)   // the ostrel-launcher://auth/callback?… address the link page answers for `state`
//   world.log                  // ["GET whitelist-status", "POST auto-link", ...]
//   await world.close();
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import https from "node:https";
import { join } from "node:path";

import { listenOnPort } from "../e2e/harness.mjs";

const API = "/api/minecraft/launcher/";
const DISCORD_ID = "412345678901234567";
const sha = (algo, bytes) => createHash(algo).update(bytes).digest("hex");
const ago = (minutes) => new Date(Date.now() - minutes * 60000).toISOString();
const later = (days) => new Date(Date.now() + days * 86400000).toISOString();

// The content of profile "survival": a few small mods, a resource pack and a config, served from the
// content host (cdn.localhost) of the community.
function content(port) {
  const files = new Map();
  const url = (name, bytes) => {
    files.set(name, Buffer.from(bytes));
    return `https://cdn.localhost:${port}/c/${encodeURIComponent(name)}`;
  };
  const mod = (name, text) => ({ name, url: url(name, text), sha256: sha("sha256", text), size: Buffer.byteLength(text), side: "CLIENT" });
  const pack = "PK\u0005\u0006" + "\u0000".repeat(18); // an empty zip archive
  const config = '{"hud":{"scale":2,"showCoordinates":true}}\n';
  const manifest = {
    schemaVersion: 1,
    profile: "survival",
    displayName: "야생 서버",
    minecraft: { version: "1.21.1", javaMajor: 17 },
    loader: { type: "VANILLA" },
    mods: [
      mod("quorvane-hud-1.4.2.jar", "quorvane hud mod 1.4.2\n".repeat(40)),
      mod("minimap-ko-2.0.1.jar", "minimap 2.0.1\n".repeat(60)),
      mod("chat-emotes-0.9.jar", "chat emotes 0.9\n".repeat(25)),
    ],
    resourcepacks: [{ name: "quorvane-ui.zip", url: url("quorvane-ui.zip", pack), sha1: sha("sha1", pack), size: pack.length, required: true }],
    configs: [{ path: "config/quorvane-hud.json", url: url("quorvane-hud.json", config), sha256: sha("sha256", config), size: config.length, overwrite: false }],
    maintenance: false,
    contentVersion: "2026.12.14-1",
  };
  return { files, manifest };
}

const auction = (id, itemName, itemRarity, itemLevel, mcId, currentBid, buyoutPrice, sellerName, hours) => ({
  id, itemName, itemRarity, itemLevel, itemData: { id: mcId, count: 1 }, startPrice: Math.floor(currentBid / 2),
  buyoutPrice, currentBid, currency: "GOLD", status: "ACTIVE", expiresAt: new Date(Date.now() + hours * 3600000).toISOString(), sellerName,
});

// Every list the launcher reads, by its path below the API base; `world` holds what changes.
function records(world) {
  const uuid = () => world.link?.mcUuid ?? null;
  const auctions = [
    auction("a1", "다이아몬드 검", "EPIC", 30, "minecraft:diamond_sword", 7500, 20000, "달빛여우", 20),
    auction("a2", "네더라이트 곡괭이", "LEGENDARY", 45, "minecraft:netherite_pickaxe", 41000, null, "철광부", 5),
    auction("a3", "겉날개", "RARE", 20, "minecraft:elytra", 18000, 30000, "하늘고래", 50),
  ];
  return {
    "whitelist-status": () => ({
      discordId: DISCORD_ID, mcLinked: world.link !== null, mcUsername: world.link?.mcUsername ?? null, mcUuid: uuid(),
      whitelistedServers: ["survival"],
    }),
    viewer: () => ({ discordId: DISCORD_ID, displayName: "큐보", points: world.points, siteProgress: { level: 7 } }),
    gate: () => ({ latest: "0.1.34", minSupported: "0.1.0", maintenance: false }),
    surfaces: () => ({ rpg: true }),
    profiles: () => ({ profiles: [{ slug: "survival", displayName: "야생 서버", mcVersion: "1.21.1" }] }),
    news: () => ({
      items: [
        { id: "n3", title: "겨울 이벤트: 눈사람 대회 안내", isPinned: true, createdAt: ago(60 * 26) },
        { id: "n2", title: "12월 정기 점검 완료", isPinned: false, createdAt: ago(60 * 50) },
        { id: "n1", title: "새 던전 '얼어붙은 성채' 공개", isPinned: false, createdAt: ago(60 * 24 * 6) },
      ],
    }),
    "hud/server-status": () => ({
      servers: [
        { id: "survival", name: "야생", onlineCount: 23, maxPlayers: 100, lastHeartbeatAt: ago(0.2) },
        { id: "lobby", name: "로비", onlineCount: 4, maxPlayers: 50, lastHeartbeatAt: ago(0.3) },
      ],
      updatedAt: ago(0.1),
    }),
    "hud/online-members": () => ({
      members: [
        ["0f3a9c2e8b7d4e6fa1b2c3d4e5f60718", "moonfox", "달빛여우"],
        ["1a2b3c4d5e6f47a8b9c0d1e2f3a4b5c6", "ironminer", "철광부"],
        ["2b3c4d5e6f7a48b9c0d1e2f3a4b5c6d7", "skywhale", "하늘고래"],
      ].map(([u, username, nickname], i) => ({
        uuid: u, username,
        linkedUser: { discordId: String(i + 1), nickname, globalName: null, username, avatar: null, guildAvatar: null },
      })),
      avatarGuildId: "99",
    }),
    "shop/items": () => ({
      items: [
        { id: "g1", name: "경험치 부스터 (1시간)", category: "consumable", pointsPrice: 1500, stock: null, isActive: true, thumbnail: "", mcItemData: { command: "give @p minecraft:experience_bottle 16" } },
        { id: "g2", name: "칭호: 눈사람 장인", category: "cosmetic", pointsPrice: 3000, stock: 12, isActive: true, thumbnail: "" },
        { id: "g3", name: "귀환 주문서", category: "utility", pointsPrice: 400, stock: null, isActive: true, thumbnail: "", mcItemData: { command: "give @p minecraft:paper 1" } },
        { id: "g4", name: "한정 망토", category: "cosmetic", pointsPrice: null, stock: 0, isActive: false, thumbnail: "" },
      ],
      total: 4,
    }),
    "shop/orders": () => ({ orders: world.orders }),
    "shop/sell": () => ({
      prices: [
        { material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25 },
        { material: "IRON_INGOT", label: "철 주괴", pointsPerUnit: 2 },
        { material: "WHEAT", label: "밀", pointsPerUnit: 1 },
      ],
      onlineServerId: "survival",
    }),
    inventory: () => ({
      hasMcLink: world.link !== null,
      snapshots: [
        {
          serverId: "survival", serverName: "야생", updatedAt: ago(35), gameMode: "SURVIVAL",
          inventory: [
            { slot: 0, type: "DIAMOND_SWORD", amount: 1, maxDurability: 1561, durability: 1320, displayName: "서리 칼날" },
            { slot: 1, type: "DIAMOND", amount: 12, plain: true },
            { slot: 2, type: "IRON_INGOT", amount: 40, plain: true },
            { slot: 3, type: "BREAD", amount: 24, plain: true },
            { slot: 8, type: "TORCH", amount: 64, plain: true },
            { slot: 13, type: "WHEAT", amount: 30, plain: true },
          ],
          armor: [{ type: "IRON_BOOTS", amount: 1 }, null, { type: "IRON_CHESTPLATE", amount: 1 }, { type: "IRON_HELMET", amount: 1 }],
          offHand: { type: "SHIELD", amount: 1 },
          heldSlot: 0, maxHealth: 20, health: 17, foodLevel: 18, level: 23, xpProgress: 0.52,
        },
      ],
    }),
    "auction/listings": () => ({ items: auctions, total: auctions.length, page: 1, pageSize: 20 }),
    ...Object.fromEntries(auctions.map((a) => [`auction/listings/${a.id}`, () => ({ ...a, bids: [{ amount: a.currentBid, refunded: false, createdAt: ago(40) }] })])),
    "auction/wallet": () => ({ mcPlayerUuid: uuid() ?? "", gold: world.gold, gem: world.gem }),
    "gacha/pools": () => [
      { id: "winter", name: "겨울 한정 가챠", costType: "GEM", costAmount: 10, pityCount: 90, startsAt: ago(60 * 24 * 3), endsAt: later(14), rarityRates: [{ rarity: "SSR", probability: 0.6 }, { rarity: "SR", probability: 5.4 }, { rarity: "R", probability: 24 }, { rarity: "N", probability: 70 }], banner: "" },
      { id: "standard", name: "상시 가챠", costType: "GOLD", costAmount: 5000, pityCount: 120, startsAt: ago(60 * 24 * 90), endsAt: null, rarityRates: [{ rarity: "SR", probability: 3 }, { rarity: "N", probability: 97 }], banner: "" },
    ],
    "hud/rpg": () => ({
      hasMcLink: world.link !== null, rpgClass: "warrior", level: 23, exp: "48210", expInLevel: 1340, expForLevel: 2600,
      statPoints: 2, skillPoints: 1, skills: [{ skillId: "slash", level: 4 }, { skillId: "guard", level: 2 }],
      equipment: [["weapon", "iron_sword"], ["armor", "chain_mail"]],
    }),
    "hud/rpg/catalog": () => ({
      advanceUnlockLevel: 30,
      equipment: [
        { id: "iron_sword", displayName: "철 검", slot: "weapon", requiredLevel: 5 },
        { id: "chain_mail", displayName: "사슬 갑옷", slot: "armor", requiredLevel: 10 },
      ],
      classes: [{ id: "warrior", displayName: "전사" }, { id: "archer", displayName: "궁수" }, { id: "mage", displayName: "마법사" }],
      advancedClasses: [{ id: "knight", displayName: "기사" }],
      accessories: [],
      skills: [{ id: "slash", displayName: "베기" }, { id: "guard", displayName: "방어 태세" }],
    }),
    "hud/quest": () => ({
      hasMcLink: world.link !== null,
      available: [["q3", "wolf", "늑대 사냥", "늑대 5마리를 처치하세요", "DAILY", 1, 100, 0, 50, [["KILL", "minecraft:wolf", 5]]]],
      active: [
        { completed: false, id: "q1", slug: "snowman", title: "눈사람 만들기", description: "마을 광장에 눈사람을 세우세요", type: "EVENT", minLevel: 1, rewardGold: 12000, rewardGem: 5, rewardExp: 300, objectives: [{ type: "BUILD", required: 1, progress: 0 }] },
        { completed: true, id: "q2", slug: "first", title: "첫 걸음", description: "마을로 가세요", type: "MAIN", minLevel: 1, rewardGold: 500, rewardGem: 0, rewardExp: 10, objectives: [{ type: "REACH", required: 1, progress: 1 }] },
      ],
    }),
    "hud/economy": () => ({
      totalGoldEarned: 18400000, totalGoldSpent: 15900000, circulatingGold: 2500000, circulatingGem: 48200, sinkFaucetRatio: 0.86,
      goldFlow: { windowDays: 7, mintedTotal: 910000, burnedTotal: 874000, burnToMintRatio: 0.96 }, walletCount: 612,
      distribution: [{ label: "0-1k", min: 0, count: 210 }, { label: "1k-10k", min: 1000, count: 288 }, { label: "10k+", min: 10000, count: 114 }],
    }),
    "hud/dungeon/list": () => ({
      items: [
        { id: "d1", slug: "crypt", name: "지하 묘지", description: "리치가 잠든 곳", difficulty: "NORMAL", minLevel: 10, maxPlayers: 4, bossName: "리치" },
        { id: "d2", slug: "frost", name: "얼어붙은 성채", description: null, difficulty: "HARD", minLevel: 25, maxPlayers: 5, bossName: "서리 거인" },
      ],
      total: 2, page: 1, pageSize: 20,
    }),
    "hud/dungeon/d1/ranking": () => [
      { rank: 1, mcPlayerUuid: "0f3a9c2e8b7d4e6fa1b2c3d4e5f60718", username: "moonfox", clearTimeMs: 83042, partySize: 2, clearedAt: ago(60 * 30) },
      { rank: 2, mcPlayerUuid: "1a2b3c4d5e6f47a8b9c0d1e2f3a4b5c6", username: "ironminer", clearTimeMs: 97310, partySize: 4, clearedAt: ago(60 * 52) },
    ],
    "hud/dungeon/d2/ranking": () => [],
    "hud/dungeon/my-clears": () => ({
      hasMcLink: world.link !== null,
      items: [{ id: "c1", clearTimeMs: 121500, partySize: 3, clearedAt: ago(60 * 20), dungeon: { name: "지하 묘지", slug: "crypt", difficulty: "NORMAL" } }],
      total: 1, page: 1, pageSize: 20,
    }),
  };
}

// The push channel: a WebSocket server side small enough for one connection per launcher. It answers pings
// and the close, and sends the community's text frames ({"event":"wallet:changed"}, …).
function acceptPush(world, req, socket) {
  const key = req.headers["sec-websocket-key"];
  if (req.headers.authorization !== `Bearer ${world.token}` || !key) {
    socket.end("HTTP/1.1 401 Unauthorized\r\ncontent-length: 0\r\n\r\n");
    return;
  }
  const accept = createHash("sha1").update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest("base64");
  socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
  const frame = (opcode, payload) => {
    const head = payload.length < 126 ? Buffer.from([0x80 | opcode, payload.length]) : Buffer.from([0x80 | opcode, 126, payload.length >> 8, payload.length & 255]);
    if (!socket.destroyed) socket.write(Buffer.concat([head, payload]));
  };
  const connection = { send: (text) => frame(1, Buffer.from(text)), socket };
  world.pushes.add(connection);
  let pending = Buffer.alloc(0);
  socket.on("data", (data) => {
    pending = Buffer.concat([pending, data]);
    for (;;) {
      if (pending.length < 2) return;
      const opcode = pending[0] & 15;
      let length = pending[1] & 127;
      let at = 2;
      if (length === 126) [length, at] = [pending.readUInt16BE(2), 4];
      else if (length === 127) [length, at] = [Number(pending.readBigUInt64BE(2)), 10];
      const masked = (pending[1] & 128) !== 0;
      const end = at + (masked ? 4 : 0) + length;
      if (pending.length < end) return;
      const payload = Buffer.from(pending.subarray(end - length, end));
      if (masked) for (let i = 0; i < length; i++) payload[i] ^= pending[at + (i % 4)];
      pending = pending.subarray(end);
      if (opcode === 9) frame(10, payload);
      if (opcode === 8) {
        world.pushCloses++;
        frame(8, payload.subarray(0, 2));
        socket.end();
      }
    }
  });
  socket.on("close", () => world.pushes.delete(connection));
  socket.on("error", () => {});
}

export async function startCommunityWorld({ port, caDir, version }) {
  const world = {
    version, // the launcher's own version, which the update feed offers
    token: `qvl${randomBytes(18).toString("hex")}`,
    link: null, // the Minecraft account linked to the member: set by the launcher's confirmation
    points: 12500,
    gold: 84200,
    gem: 37,
    orders: [
      { id: "o2", itemName: "귀환 주문서", itemThumbnail: "", quantity: 3, createdAt: ago(60 * 3), totalPrice: 1200, deliveryStatus: "PENDING" },
      { id: "o1", itemName: "경험치 부스터 (1시간)", itemThumbnail: "", quantity: 1, createdAt: ago(60 * 30), totalPrice: 1500, deliveryStatus: "DELIVERED" },
    ],
    log: [],
    pushes: new Set(),
    pushCloses: 0,
  };
  world.linkAddress = (state) =>
    `ostrel-launcher://auth/callback?token=${world.token}&state=${encodeURIComponent(state)}`;
  const { files, manifest } = content(port);
  const lists = records(world);
  const push = (event) => world.pushes.forEach((c) => c.send(JSON.stringify({ event })));

  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        const url = new URL(req.url, "https://x");
        const name = url.pathname.startsWith(API) ? url.pathname.slice(API.length) : url.pathname;
        world.log.push(`${req.method} ${name}`);
        const reply = (status, value, headers = {}) => {
          const text = typeof value === "string" ? value : JSON.stringify(value);
          res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text), ...headers });
          res.end(text);
        };
        // The site: its Discord link page signs the member in and hands the launcher its address.
        if (req.method === "GET" && url.pathname === "/launcher/link") {
          const state = url.searchParams.get("state") ?? "";
          return reply(302, "", { location: world.linkAddress(state), "content-type": "text/plain" });
        }
        if (req.method === "GET" && url.pathname.startsWith("/c/")) {
          const bytes = files.get(decodeURIComponent(url.pathname.slice(3)));
          if (!bytes) return reply(404, {});
          // A moment per file, so that the download's progress can be seen.
          res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
          return setTimeout(() => res.end(bytes), 700);
        }
        if (!url.pathname.startsWith(API)) return reply(404, {});
        // The launcher's update feed names the version that runs: there is nothing newer to offer.
        if (req.method === "GET" && name === "version") return reply(200, { version: world.version, notes: "", platforms: {} });
        if (req.headers.authorization !== `Bearer ${world.token}`) return reply(401, {});
        const json = () => {
          try {
            return JSON.parse(body || "{}");
          } catch {
            return {};
          }
        };
        if (req.method === "GET" && name === "manifest") {
          return url.searchParams.get("profile") === "survival" ? reply(200, manifest) : reply(404, {});
        }
        if (req.method === "GET" && lists[name]) return reply(200, lists[name]());
        if (req.method === "POST") {
          if (name === "auto-link" || name === "relink-mc") {
            const { mcUuid, mcUsername } = json();
            world.link = { mcUuid, mcUsername };
            push("identity:changed");
            return reply(200, { ok: true, mcUuid, mcUsername });
          }
          if (name === "verify-pair") {
            if (world.link?.mcUuid === json().mcUuid) return reply(200, { ok: true });
            return reply(200, { ok: false, reason: "PAIR_MISMATCH", message: "다른 마인크래프트 계정이 연결되어 있습니다", expected: world.link });
          }
          if (name === "refresh") return reply(200, { token: world.token });
          if (name === "hud/session") return reply(200, { token: `hud-${randomBytes(12).toString("hex")}`, expiresInSec: 120 });
          if (name === "shop/purchase") {
            const { itemId, quantity = 1 } = json();
            const item = lists["shop/items"]().items.find((i) => i.id === itemId);
            if (!item?.isActive) return reply(404, { error: "판매하지 않는 상품입니다" });
            const totalPrice = item.pointsPrice * quantity;
            if (totalPrice > world.points) return reply(400, { error: "포인트가 부족합니다" });
            world.points -= totalPrice;
            const orderId = `o${world.orders.length + 1}`;
            world.orders.unshift({ id: orderId, itemName: item.name, itemThumbnail: "", quantity, createdAt: new Date().toISOString(), totalPrice, deliveryStatus: "PENDING" });
            push("wallet:changed");
            return reply(200, { orderId, itemName: item.name, quantity, totalPrice });
          }
          if (name === "shop/sell") return reply(200, { lines: [{ label: "다이아몬드", amount: 3 }], totalPoints: 75 });
          if (name === "gacha/pull") {
            return reply(200, { poolId: "winter", count: 1, totalCost: 10, costType: "GEM", pityCounter: 13, results: [{ itemId: "r1", rewardType: "WEAPON", rewardRefId: "frost_blade", rewardName: "서리 칼날", rarity: "SR", isPity: false }] });
          }
          const bid = /^auction\/listings\/([^/]+)\/(bid|buyout)$/.exec(name);
          if (bid && lists[`auction/listings/${bid[1]}`]) return reply(200, lists[`auction/listings/${bid[1]}`]());
        }
        reply(404, {});
      });
    },
  );
  server.on("upgrade", (req, socket) => {
    if (new URL(req.url, "https://x").pathname === "/ws/mc-launcher") acceptPush(world, req, socket);
    else socket.destroy();
  });
  await listenOnPort(server, port);
  world.close = () => {
    for (const c of world.pushes) c.socket.destroy();
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return world;
}
