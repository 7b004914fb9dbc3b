// One function per backend command (camelCase argument keys, in the command's order), the failure
// markers, one subscribe function per backend event, and the Discord link flow.
import { transport } from "./transport";

export type Json = unknown;
/** The identity snapshot of the backend (its fields are read by the account state). */
export type IdentitySnapshot = Record<string, Json>;
export type Profile = { slug: string; displayName: string; mcVersion: string };
export type NewsItem = { id: string; title: string; isPinned: boolean; createdAt: string };
export type GameSession = { profile: string; startedAtMs: number };
export type DiscordLinkStart = { url: string; state: string };

const call = <T = Json,>(command: string, args: Record<string, unknown> = {}) => transport.invoke<T>(command, args);

// Accounts and sign-in
export const login = () => call<IdentitySnapshot>("login");
export const logout = () => call("logout");
export const logoutMs = () => call("logout_ms");
export const logoutDiscord = () => call("logout_discord");
export const whoami = () => call<IdentitySnapshot | null>("whoami");
export const whoamiSync = () => call<IdentitySnapshot | null>("whoami_sync");
export const beginDiscordLink = () => call<DiscordLinkStart>("begin_discord_link");
export const completeDiscordLink = (callbackUrl: string, state: string) =>
  call<IdentitySnapshot>("complete_discord_link", { callbackUrl, state });
export const fetchLauncherViewer = () => call("fetch_launcher_viewer");
export const autoLinkMc = (mcUuid: string, mcUsername: string) => call("auto_link_mc", { mcUuid, mcUsername });
export const relinkMc = (mcUuid: string, mcUsername: string) => call("relink_mc", { mcUuid, mcUsername });
export const checkLaunchPrecondition = () => call<{ kind: string } & Record<string, Json>>("check_launch_precondition");
export const clearPreconditionFailedCache = () => call("clear_precondition_failed_cache");
export const cancelInflightIntent = () => call("cancel_inflight_intent");

// Profiles, launch and settings
export const listProfiles = () => call<{ profiles: Profile[] }>("list_profiles").then((a) => a.profiles);
export const fetchNews = () => call<{ items: NewsItem[] }>("fetch_news").then((a) => a.items);
export const fetchLauncherSurfaces = () => call<{ rpg: boolean }>("fetch_launcher_surfaces");
export const launch = (profile: string) => call<null>("launch", { profile });
export const gameSession = () => call<GameSession | null>("game_session");
export const getSettings = () => call("get_settings");
export const setSettings = (settings: Json) => call("set_settings", { settings });
export const checkGate = () => call<{ status: string } & Record<string, Json>>("check_gate");
export const openLauncherFolder = (profile: string, kind: "game" | "logs") =>
  call("open_launcher_folder", { profile, kind });

// Community services
export const fetchShopItems = () => call("fetch_shop_items");
export const purchaseShopItem = (itemId: string, quantity: number, expectedUnitPrice: number) =>
  call("purchase_shop_item", { itemId, quantity, expectedUnitPrice });
export const fetchShopOrders = () => call<{ orders: Json[] }>("fetch_shop_orders");
export const fetchInventory = () => call("fetch_inventory");
export const fetchSellStatus = () => call("fetch_sell_status");
export const sellItems = (items: Json[]) => call("sell_items", { items });
export const fetchAuctions = () => call("fetch_auctions", { query: null });
export const placeAuctionBid = (id: string, amount: number) => call("place_auction_bid", { id, amount });
export const buyoutAuction = (id: string) => call("buyout_auction", { id });
export const fetchMcWallet = () => call("fetch_mc_wallet");
export const fetchGachaPools = () => call("fetch_gacha_pools");
export const pullGacha = (poolId: string, count: number) => call("pull_gacha", { poolId, count });
export const fetchRpg = () => call("fetch_rpg");
export const fetchRpgCatalog = () => call("fetch_rpg_catalog");
export const fetchQuest = () => call("fetch_quest");
export const fetchEconomyHealth = () => call("fetch_economy_health");
export const fetchDungeons = () => call("fetch_dungeons");
export const fetchDungeonRanking = (id: string) => call("fetch_dungeon_ranking", { id });
export const fetchMyClears = (page: number, pageSize: number) => call("fetch_my_clears", { page, pageSize });
export const fetchServerStatus = () => call<{ servers: Json[] }>("fetch_server_status");
export const fetchOnlineMembers = () =>
  call<{ members: Json[]; avatarGuildId: string | null }>("fetch_online_members");

// Game look
export const listScreenshots = (profile: string) => call("list_screenshots", { profile });
export const gameAssetsStatus = () => call("game_assets_status");
export const fetchSkin = (uuid?: string | null) => call("fetch_skin", { uuid: uuid ?? null });

// Failure markers, found anywhere in a failure's text.
export const LOGIN_CANCELLED = "LOGIN_CANCELLED";
export const DISCORD_LINK_CANCELLED = "DISCORD_LINK_CANCELLED";
export const LAUNCHER_TOKEN_MISSING = "LAUNCHER_TOKEN_MISSING:";

/** The text of a failure: a string as it is, an error's message, and nothing for anything else. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "";
}
export const isLoginCancelled = (error: unknown) => failureText(error).includes(LOGIN_CANCELLED);
export const isDiscordLinkCancelled = (error: unknown) => failureText(error).includes(DISCORD_LINK_CANCELLED);
export const isTokenMissing = (error: unknown) => failureText(error).includes(LAUNCHER_TOKEN_MISSING);

// Events
export type DeviceCode = { verificationUri: string; userCode: string; expiresInSecs: number };
export type Progress = { profile: string; step: string; fraction: number; done: number; total: number; label: string };
export type LogLine = { level: string; line: string };
export type StateChange = { state: string; detail: string | null };
export type RelaunchRequest = { profile: string };
type Unsubscribe = () => void;

const on =
  <T,>(event: string) =>
  (callback: (payload: T) => void): Promise<Unsubscribe> =>
    transport.listen<T>(event, callback);
const onBare =
  (event: string) =>
  (callback: () => void): Promise<Unsubscribe> =>
    transport.listen(event, () => callback());

export const onDeviceCode = on<DeviceCode>("launcher://device-code");
export const onProgress = on<Progress>("launcher://progress");
export const onLog = on<LogLine>("launcher://log");
export const onStateChanged = on<StateChange>("launcher://state-changed");
export const onRelaunchRequested = on<RelaunchRequest>("launcher://relaunch-requested");
export const onIdentitySync = onBare("launcher://identity-sync");
export const onWalletSync = onBare("launcher://wallet-sync");

export const openExternal = (url: string) => transport.openUrl(url);

// The Discord link flow: begin_discord_link, the system browser, the deep link back, complete_discord_link.
export const DISCORD_LINK_TIMEOUT_TEXT = "Discord 연동 시간 초과 — 다시 시도해 주세요";
const CALLBACK_PREFIX = "ostrel-launcher://";

let running: { url: string; cancel: () => void } | null = null;
let cancelRequested = false;

/** Whether a deep link is the callback of the flow with this state (the state compared exactly). */
export function isDiscordCallback(url: string, state: string): boolean {
  if (!url.startsWith(CALLBACK_PREFIX)) return false;
  const q = url.indexOf("?");
  if (q < 0) return false;
  const end = url.indexOf("#", q);
  const states = new URLSearchParams(url.slice(q + 1, end < 0 ? undefined : end)).getAll("state");
  return states.length === 1 && states[0] === state;
}

export async function linkDiscord(limitMs = 300_000): Promise<IdentitySnapshot> {
  cancelRequested = false;
  const { url, state } = await beginDiscordLink();
  if (cancelRequested) {
    cancelRequested = false;
    throw new Error(DISCORD_LINK_CANCELLED);
  }
  return new Promise<IdentitySnapshot>((resolve, reject) => {
    let settled = false;
    let unsubscribe: Unsubscribe | null = null;
    const finish = (outcome: { ok: true; value: IdentitySnapshot } | { ok: false; error: unknown }) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      unsubscribe?.();
      unsubscribe = null;
      running = null;
      if (outcome.ok) resolve(outcome.value);
      else reject(outcome.error);
    };
    const timer = setTimeout(() => finish({ ok: false, error: new Error(DISCORD_LINK_TIMEOUT_TEXT) }), limitMs);
    running = { url, cancel: () => finish({ ok: false, error: new Error(DISCORD_LINK_CANCELLED) }) };

    let completing = false;
    transport
      .onOpenUrl((urls) => {
        if (settled || completing) return;
        const callbackUrl = urls.find((u) => isDiscordCallback(u, state));
        if (callbackUrl === undefined) return;
        completing = true;
        completeDiscordLink(callbackUrl, state).then(
          (value) => finish({ ok: true, value }),
          (error: unknown) => finish({ ok: false, error }),
        );
      })
      .then(
        (off) => {
          if (settled) off();
          else unsubscribe = off;
        },
        (error: unknown) => finish({ ok: false, error }),
      );
    openExternal(url).catch((error: unknown) => finish({ ok: false, error }));
  });
}

export async function reopenDiscordLink(): Promise<void> {
  if (running) await openExternal(running.url);
}

export function cancelDiscordLink(): void {
  if (running) running.cancel();
  else cancelRequested = true;
}

/** The commands the account state works with, as one object so that tests can give it substitutes. */
export const accountAdapter = {
  whoami,
  whoamiSync,
  login,
  logout,
  logoutMs,
  logoutDiscord,
  linkDiscord,
  onDeviceCode,
  autoLinkMc,
  relinkMc,
  checkLaunchPrecondition,
  cancelInflightIntent,
  reopenDiscordLink,
  cancelDiscordLink,
};
export type AccountAdapter = typeof accountAdapter;
