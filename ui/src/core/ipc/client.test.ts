// @vitest-environment node
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from "vitest";
import * as client from "./client";
import { transport } from "./transport";

// The backend's command table: each entry's name and the argument keys its body reads, in order.
function backendCommands(): Map<string, string[]> {
  const source = readFileSync(resolve(__dirname, "../../../../src/commands.cpp"), "utf8");
  const table = new Map<string, string[]>();
  const entries = source.split(/\n\s*\{"(?=\w+", Where::)/).slice(1);
  for (const entry of entries) {
    const name = entry.slice(0, entry.indexOf('"'));
    const keys = [...new Set(Array.from(entry.matchAll(/\ba\.\w+(?:<[^>]*>)?\("(\w+)"/g), (m) => m[1] as string))];
    table.set(name, keys);
  }
  return table;
}

// Every wrapper with sample arguments, and the command it must send.
const calls: Array<[string, () => Promise<unknown>]> = [
  ["login", () => client.login()],
  ["logout", () => client.logout()],
  ["logout_ms", () => client.logoutMs()],
  ["logout_discord", () => client.logoutDiscord()],
  ["whoami", () => client.whoami()],
  ["whoami_sync", () => client.whoamiSync()],
  ["begin_discord_link", () => client.beginDiscordLink()],
  ["complete_discord_link", () => client.completeDiscordLink("u", "s")],
  ["fetch_launcher_viewer", () => client.fetchLauncherViewer()],
  ["auto_link_mc", () => client.autoLinkMc("id", "name")],
  ["relink_mc", () => client.relinkMc("id", "name")],
  ["list_profiles", () => client.listProfiles()],
  ["fetch_news", () => client.fetchNews()],
  ["fetch_launcher_surfaces", () => client.fetchLauncherSurfaces()],
  ["launch", () => client.launch("main")],
  ["game_session", () => client.gameSession()],
  ["check_launch_precondition", () => client.checkLaunchPrecondition()],
  ["get_settings", () => client.getSettings()],
  ["set_settings", () => client.setSettings({})],
  ["check_gate", () => client.checkGate()],
  ["clear_precondition_failed_cache", () => client.clearPreconditionFailedCache()],
  ["cancel_inflight_intent", () => client.cancelInflightIntent()],
  ["fetch_shop_items", () => client.fetchShopItems()],
  ["purchase_shop_item", () => client.purchaseShopItem("i", 1, 100)],
  ["fetch_shop_orders", () => client.fetchShopOrders()],
  ["fetch_inventory", () => client.fetchInventory()],
  ["fetch_sell_status", () => client.fetchSellStatus()],
  ["sell_items", () => client.sellItems([])],
  ["fetch_auctions", () => client.fetchAuctions()],
  ["place_auction_bid", () => client.placeAuctionBid("a", 5)],
  ["buyout_auction", () => client.buyoutAuction("a")],
  ["fetch_mc_wallet", () => client.fetchMcWallet()],
  ["fetch_gacha_pools", () => client.fetchGachaPools()],
  ["pull_gacha", () => client.pullGacha("p", 10)],
  ["fetch_rpg", () => client.fetchRpg()],
  ["fetch_rpg_catalog", () => client.fetchRpgCatalog()],
  ["fetch_quest", () => client.fetchQuest()],
  ["fetch_economy_health", () => client.fetchEconomyHealth()],
  ["fetch_dungeons", () => client.fetchDungeons()],
  ["fetch_dungeon_ranking", () => client.fetchDungeonRanking("d")],
  ["fetch_my_clears", () => client.fetchMyClears(1, 20)],
  ["fetch_server_status", () => client.fetchServerStatus()],
  ["fetch_online_members", () => client.fetchOnlineMembers()],
  ["list_screenshots", () => client.listScreenshots("main")],
  ["open_launcher_folder", () => client.openLauncherFolder("main", "logs")],
  ["game_assets_status", () => client.gameAssetsStatus()],
  ["fetch_skin", () => client.fetchSkin()],
];

describe("command wrappers", () => {
  it("send each backend command's name and argument keys, in the table's order", async () => {
    const table = backendCommands();
    expect(table.size).toBe(49);
    const invoke = vi.spyOn(transport, "invoke").mockResolvedValue({ profiles: [], items: [] });
    const sent = new Set<string>();
    for (const [name, run] of calls) {
      invoke.mockClear();
      await run();
      expect(invoke).toHaveBeenCalledTimes(1);
      const [command, args] = invoke.mock.calls[0];
      expect(command).toBe(name);
      expect(table.has(name), `${name} is not a backend command`).toBe(true);
      expect(Object.keys(args ?? {}), name).toEqual(table.get(name));
      sent.add(name);
    }
    // The interface never calls these two.
    expect([...table.keys()].filter((n) => !sent.has(n)).sort()).toEqual(["fetch_auction_detail", "install"]);
  });

  it("send nulls for the optional arguments and unwrap the two list answers", async () => {
    const invoke = vi.spyOn(transport, "invoke");
    invoke.mockResolvedValue(null);
    await client.fetchAuctions();
    expect(invoke).toHaveBeenLastCalledWith("fetch_auctions", { query: null });
    await client.fetchSkin();
    expect(invoke).toHaveBeenLastCalledWith("fetch_skin", { uuid: null });
    await client.fetchSkin("abc");
    expect(invoke).toHaveBeenLastCalledWith("fetch_skin", { uuid: "abc" });
    const profiles = [{ slug: "main", displayName: "메인", mcVersion: "1.21.1" }];
    invoke.mockResolvedValueOnce({ profiles });
    await expect(client.listProfiles()).resolves.toEqual(profiles);
    invoke.mockResolvedValueOnce({ items: [{ id: "1" }] });
    await expect(client.fetchNews()).resolves.toEqual([{ id: "1" }]);
  });

  it("pass a backend failure text on unchanged", async () => {
    vi.spyOn(transport, "invoke").mockRejectedValue("인증 실패: LOGIN_CANCELLED");
    await expect(client.login()).rejects.toBe("인증 실패: LOGIN_CANCELLED");
  });
});

describe("failure markers", () => {
  it.each([
    ["인증 실패: LOGIN_CANCELLED", true, false, false],
    [new Error("x LOGIN_CANCELLED y"), true, false, false],
    [new Error("DISCORD_LINK_CANCELLED"), false, true, false],
    ["LAUNCHER_TOKEN_MISSING: 런처 토큰이 없습니다", false, false, true],
    ["launcher_token_missing:", false, false, false],
    [42, false, false, false],
    [null, false, false, false],
    [{ message: "LOGIN_CANCELLED" }, false, false, false],
  ])("%o", (error, login, discord, token) => {
    expect(client.isLoginCancelled(error)).toBe(login);
    expect(client.isDiscordLinkCancelled(error)).toBe(discord);
    expect(client.isTokenMissing(error)).toBe(token);
  });
});

describe("event subscriptions", () => {
  it("hand the payload on, and nothing for the two sync events", async () => {
    const handlers = new Map<string, (p: unknown) => void>();
    const off = vi.fn();
    vi.spyOn(transport, "listen").mockImplementation(async (event, h) => {
      handlers.set(event, h as (p: unknown) => void);
      return off;
    });
    const log = vi.fn();
    const wallet = vi.fn();
    await expect(client.onLog(log)).resolves.toBe(off);
    await client.onWalletSync(wallet);
    handlers.get("launcher://log")!({ level: "info", line: "x" });
    handlers.get("launcher://wallet-sync")!(null);
    expect(log).toHaveBeenCalledWith({ level: "info", line: "x" });
    expect(wallet).toHaveBeenCalledWith();
  });
});

describe("Discord callback match", () => {
  it.each([
    ["ostrel-launcher://discord/callback?token=t&state=abc", true],
    ["ostrel-launcher://discord/callback?state=abc#frag", true],
    ["ostrel-launcher://cb?state=abcd", false],
    ["ostrel-launcher://cb?state=ab", false],
    ["ostrel-launcher://cb?xstate=abc", false],
    ["ostrel-launcher://cb?state=zzz&state=abc", false],
    ["ostrel-launcher://cb/state=abc", false],
    ["https://evil.example/?state=abc", false],
  ])("%s → %s", (url, matches) => expect(client.isDiscordCallback(url, "abc")).toBe(matches));
});

describe("Discord link flow", () => {
  type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void };
  const deferred = <T,>(): Deferred<T> => {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
  let begin: Deferred<unknown>;
  let deliver: ((urls: string[]) => void) | null;
  let unsubscribed: number;
  let invoke: MockInstance<(command: string, args?: Record<string, unknown>) => Promise<unknown>>;
  let openUrl: MockInstance<(url: string) => Promise<void>>;
  const settle = () => vi.advanceTimersByTimeAsync(0);

  beforeEach(() => {
    vi.useFakeTimers();
    begin = deferred();
    deliver = null;
    unsubscribed = 0;
    invoke = vi.spyOn(transport, "invoke").mockImplementation(((command: string, args?: Record<string, unknown>) => {
      if (command === "begin_discord_link") return begin.promise;
      if (command === "complete_discord_link") return Promise.resolve({ linked: args?.callbackUrl });
      return Promise.reject(`unexpected ${command}`);
    }) as typeof transport.invoke);
    openUrl = vi.spyOn(transport, "openUrl").mockResolvedValue(undefined);
    vi.spyOn(transport, "onOpenUrl").mockImplementation(async (h) => {
      deliver = h;
      return () => {
        unsubscribed++;
        deliver = null;
      };
    });
  });
  afterEach(() => {
    client.cancelDiscordLink(); // leaves no flow behind
    vi.useRealTimers();
  });

  const completions = () => invoke.mock.calls.filter((c) => c[0] === "complete_discord_link");

  it("waits through other states and completes with the first link that carries its own", async () => {
    const flow = client.linkDiscord();
    begin.resolve({ url: "https://discord.example/authorize", state: "abc" });
    await settle();
    expect(openUrl).toHaveBeenCalledWith("https://discord.example/authorize");
    deliver!(["ostrel-launcher://discord?state=zzz", "https://x/?state=abc", "ostrel-launcher://discord?state=abcd"]);
    await settle();
    expect(completions()).toHaveLength(0);
    deliver!(["other://x", "ostrel-launcher://discord/callback?token=t&state=abc"]);
    await expect(flow).resolves.toEqual({ linked: "ostrel-launcher://discord/callback?token=t&state=abc" });
    expect(completions()[0][1]).toEqual({
      callbackUrl: "ostrel-launcher://discord/callback?token=t&state=abc",
      state: "abc",
    });
    expect(unsubscribed).toBe(1);
  });

  it("fails after the limit and ignores a matching link that comes later", async () => {
    const flow = client.linkDiscord();
    const outcome = flow.catch((e: Error) => e.message);
    begin.resolve({ url: "u", state: "s" });
    await settle();
    const late = deliver!;
    await vi.advanceTimersByTimeAsync(300_000);
    await expect(outcome).resolves.toBe(client.DISCORD_LINK_TIMEOUT_TEXT);
    expect(unsubscribed).toBe(1);
    late(["ostrel-launcher://cb?state=s"]);
    await settle();
    expect(completions()).toHaveLength(0);
  });

  it("a cancel while begin runs cancels the flow about to start, without opening the browser", async () => {
    const flow = client.linkDiscord().catch((e: Error) => e.message);
    client.cancelDiscordLink();
    begin.resolve({ url: "u", state: "s" });
    await expect(flow).resolves.toBe("DISCORD_LINK_CANCELLED");
    expect(openUrl).not.toHaveBeenCalled();
  });

  it("a stray cancel with no flow does not affect the next one", async () => {
    client.cancelDiscordLink();
    const flow = client.linkDiscord();
    begin.resolve({ url: "u", state: "s" });
    await settle();
    expect(openUrl).toHaveBeenCalledTimes(1);
    deliver!(["ostrel-launcher://cb?state=s"]);
    await expect(flow).resolves.toBeTruthy();
  });

  it("a cancel of the running flow unsubscribes even when the subscription is confirmed later", async () => {
    let confirm!: (off: () => void) => void;
    vi.spyOn(transport, "onOpenUrl").mockImplementation(() => new Promise((r) => (confirm = r)));
    const flow = client.linkDiscord().catch((e: Error) => e.message);
    begin.resolve({ url: "u", state: "s" });
    await settle();
    client.cancelDiscordLink();
    await expect(flow).resolves.toBe("DISCORD_LINK_CANCELLED");
    const off = vi.fn();
    confirm(off);
    await settle();
    expect(off).toHaveBeenCalledTimes(1);
  });

  it("a browser that cannot open ends the flow with that failure; reopen opens the same address", async () => {
    openUrl.mockRejectedValueOnce("허용되지 않은 주소라서 열 수 없어요");
    const failed = client.linkDiscord().catch((e) => e);
    begin.resolve({ url: "u", state: "s" });
    await expect(failed).resolves.toBe("허용되지 않은 주소라서 열 수 없어요");

    begin = deferred();
    const flow = client.linkDiscord();
    begin.resolve({ url: "https://again", state: "t" });
    await settle();
    await client.reopenDiscordLink();
    expect(openUrl).toHaveBeenLastCalledWith("https://again");
    expect(openUrl).toHaveBeenCalledTimes(3);
    deliver!(["ostrel-launcher://cb?state=t"]);
    await flow;
    await client.reopenDiscordLink();
    expect(openUrl).toHaveBeenCalledTimes(3);
  });
});
