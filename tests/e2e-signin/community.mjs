// The community's API as the sign-in walk needs it, inside the test process, on the loopback build's fixed
// port with its test CA: the member and the Minecraft account linked to it, the link calls, the viewer,
// the version gate, the launcher's update feed and the lists the Play page reads. Every request is logged.
//
//   const fake = await startCommunity({ port, caDir, token });
//   fake.link = { mcUuid, mcUsername } or null   // the Minecraft account linked to the member (null: none)
//   fake.whitelisted = ["main"]                  // the servers the member is whitelisted on
//   fake.gate = { latest, minSupported, maintenance, maintenanceMessage, maintenanceReason }
//   fake.feed = { version, ... } or null         // the update feed (null: 404)
//   fake.log                                     // ["GET whitelist-status", "POST auto-link {...}", ...]
//   routes: { "GET inventory": (body, req) => [status, value], ... }  // further answers (or a promise of
//                                                  // one), or other ones for the routes above
//
//   await signInThroughBackend(l, signInPort)    // the Microsoft sign-in through the backend, then the page
//                                                // started afresh, signed in (and paired, with `link` set)
//   await startSignedIn({ signInPort, token })   // the keyring holds the launcher token and a Microsoft
//                                                // refresh token the Microsoft fake accepts: a start is
//                                                // signed in as the fake's player
import https from "node:https";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { fakeControl, listenOnPort, runProgram, unlockKeyring } from "../e2e/harness.mjs";

const API = "/api/minecraft/launcher/";
export const DISCORD_ID = "412345678901234567";

export async function startCommunity({ port, caDir, token, routes = {} }) {
  const fake = {
    link: null,
    whitelisted: ["main"],
    feed: null,
    gate: { latest: "0.1.34", minSupported: "0.1.0", maintenance: false },
    log: [],
  };
  const lists = {
    viewer: () => ({ discordId: DISCORD_ID, displayName: "큐보", points: 12500, siteProgress: { level: 3 } }),
    "whitelist-status": () => ({
      discordId: DISCORD_ID,
      mcLinked: fake.link !== null,
      mcUsername: fake.link?.mcUsername ?? null,
      mcUuid: fake.link?.mcUuid ?? null,
      whitelistedServers: fake.whitelisted,
    }),
    gate: () => fake.gate,
    surfaces: () => ({ rpg: false }),
    profiles: () => ({ profiles: [{ slug: "main", displayName: "메인 서버", mcVersion: "1.21.1" }] }),
    news: () => ({ items: [{ id: "n1", title: "겨울 이벤트 안내", isPinned: true, createdAt: "2026-12-01T09:00:00Z" }] }),
    "shop/orders": () => ({ orders: [] }),
    "hud/server-status": () => ({
      servers: [{ id: "main", name: "메인", onlineCount: 3, maxPlayers: 50, lastHeartbeatAt: new Date().toISOString() }],
    }),
    "hud/online-members": () => ({ members: [], avatarGuildId: null }),
  };
  const server = https.createServer(
    { key: readFileSync(join(caDir, "server.key")), cert: readFileSync(join(caDir, "server.pem")) },
    (req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        const path = new URL(req.url, "https://x").pathname;
        const name = path.startsWith(API) ? path.slice(API.length) : path;
        fake.log.push(`${req.method} ${name}${body ? ` ${body}` : ""}`);
        const reply = (status, value) => {
          const text = JSON.stringify(value);
          res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
          res.end(text);
        };
        if (req.method === "GET" && name === "version") return fake.feed ? reply(200, fake.feed) : reply(404, {});
        if (req.headers.authorization !== `Bearer ${token}`) return reply(401, {});
        const route = routes[`${req.method} ${name}`];
        if (route) return void Promise.resolve(route(body, req)).then((answer) => reply(...answer));
        if (req.method === "GET" && lists[name]) return reply(200, lists[name]());
        if (req.method === "POST" && (name === "auto-link" || name === "relink-mc")) {
          const { mcUuid, mcUsername } = JSON.parse(body);
          fake.link = { mcUuid, mcUsername };
          return reply(200, { ok: true, mcUuid, mcUsername });
        }
        if (req.method === "POST" && name === "verify-pair") {
          const { mcUuid } = JSON.parse(body);
          if (fake.link?.mcUuid === mcUuid) return reply(200, { ok: true });
          return reply(200, { ok: false, reason: "PAIR_MISMATCH", message: "다른 마인크래프트 계정이 연결되어 있습니다", expected: fake.link });
        }
        reply(404, {});
      });
    },
  );
  try {
    await listenOnPort(server, port);
  } catch (e) {
    throw new Error(`community fake cannot listen on ${port}: ${e.message}`);
  }
  fake.close = () => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return fake;
}

const MS_REFRESH_TOKEN = "msrt-e2e-seeded";

export async function startSignedIn({ signInPort, token }) {
  await unlockKeyring();
  const store = (user, secret) =>
    runProgram("secret-tool", ["store", "--label=x", "service", "com.quorvane.launcher", "username", user], secret);
  for (const [user, secret] of [["launcher-token", token], ["ms-refresh-token", MS_REFRESH_TOKEN]]) {
    const r = await store(user, secret);
    if (r.code !== 0) throw new Error(`the keyring did not take ${user}: ${r.err}`);
  }
  await fakeControl(signInPort, "POST", "/__refresh-accept", MS_REFRESH_TOKEN);
}

// The Microsoft sign-in of a started launcher through the backend (the sign-in screens are the sign-in test's),
// approved at the Microsoft fake; then a fresh start of the page, which finds the player signed in.
export async function signInThroughBackend(l, signInPort) {
  await l.record("launcher://device-code");
  const signIn = await l.begin("login");
  await l.waitForEvent("launcher://device-code", 1, 15000);
  await fakeControl(signInPort, "POST", "/__approve");
  const signedIn = await signIn.settle();
  if (signedIn.ok !== true) throw new Error(`the sign-in failed: ${JSON.stringify(signedIn)}`);
  await l.navigate(await l.url());
}
