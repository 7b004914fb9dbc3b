// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountAdapter, DeviceCode } from "../ipc/client";
import { NETWORK_SENTENCE } from "../text/errorText";
import { deferredAdapter, flush } from "../testing/deferred";
import { selectDialogKind, shouldConfirmLink } from "../routing/dialogKind";
import {
  AuthController,
  AuthPreconditionError,
  type Core,
  type Identity,
  type LinkIntent,
  classify,
  mergeIdentity,
  selectDeviceCode,
  selectIdentity,
  selectIsPending,
} from "./controller";

const NAMES = [
  "whoami",
  "whoamiSync",
  "login",
  "logout",
  "logoutMs",
  "logoutDiscord",
  "linkDiscord",
  "autoLinkMc",
  "relinkMc",
  "checkLaunchPrecondition",
  "cancelInflightIntent",
  "reopenDiscordLink",
] as const;

const READY = { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match" } as const;
const MISMATCH = { discordId: "d1", mcUuid: "u2", mcUsername: "Alex", mismatchKind: "pair_mismatch" } as const;

let fake: ReturnType<typeof deferredAdapter<(typeof NAMES)[number]>>;
let deviceCodes: Array<(c: DeviceCode) => void>;
let subscribeDeviceCode: ReturnType<typeof vi.fn>;
let unsubscribed: number;
let cancelDiscordLink: ReturnType<typeof vi.fn>;
let c: AuthController;

beforeEach(() => {
  fake = deferredAdapter(NAMES);
  deviceCodes = [];
  unsubscribed = 0;
  subscribeDeviceCode = vi.fn(async (cb: (c: DeviceCode) => void) => {
    deviceCodes.push(cb);
    return () => unsubscribed++;
  });
  cancelDiscordLink = vi.fn();
  c = new AuthController({
    ...fake.adapter,
    onDeviceCode: subscribeDeviceCode,
    cancelDiscordLink,
  } as unknown as AccountAdapter);
});

const core = () => c.getState().core;
/** Brings the controller to a core through the start-up refresh. */
async function boot(identity: object | null) {
  const t = c.transitionTo("refresh");
  fake.last("whoami").resolve(identity);
  await t;
}

describe("classification and merge", () => {
  it.each<[object, Core["kind"]]>([
    [{}, "anon"],
    [{ discordId: "", mcUuid: "u" }, "anon"],
    [{ discordId: null, mcUuid: "u" }, "anon"],
    [READY, "ready"],
    [{ discordId: "d", mcUuid: "", mismatchKind: "match" }, "mismatch"],
    [{ discordId: "d", mcUuid: "u", mismatchKind: "no_link" }, "mismatch"],
    [{ discordId: "d", mcUuid: "u", mismatchKind: "pair_mismatch" }, "mismatch"],
    [{ discordId: "d", mcUuid: "u" }, "ready"],
  ])("%o is %s", (identity, kind) => expect(classify(identity as Identity).kind).toBe(kind));

  it("lays a patch over an identity: some members only when defined, others whenever present", () => {
    const base = { ...MISMATCH, expectedMcUuid: "u1", hasMcLink: true, whitelisted: true };
    const merged = mergeIdentity(base, { mcUuid: undefined, mcUsername: "New", expectedMcUuid: undefined });
    expect(merged).toMatchObject({ mcUuid: "u2", mcUsername: "New", whitelisted: true, hasMcLink: true });
    expect("expectedMcUuid" in merged && merged.expectedMcUuid).toBe(undefined);
    expect(mergeIdentity(null, { mcUuid: "u" })).toEqual({
      mcUuid: "u",
      mcUsername: undefined,
      discordId: null,
      whitelisted: false,
      whitelistedServers: [],
    });
  });
});

describe("refresh", () => {
  it.each<[string, (t: typeof fake) => void, Core["kind"], string | null]>([
    ["an identity", (f) => f.last("whoami").resolve(READY), "ready", null],
    ["null (no Microsoft sign-in)", (f) => f.last("whoami").resolve(null), "anon", null],
    ["a first failure", (f) => f.last("whoami").reject("인증 실패: x"), "anon", "인증 실패: x"],
  ])("at start-up, %s", async (_, answer, kind, error) => {
    expect(selectIsPending(c.getState())).toBe(true);
    const t = c.transitionTo("refresh");
    answer(fake);
    await t;
    expect(core().kind).toBe(kind);
    expect(c.getState().error).toBe(error);
  });

  it("a later failure leaves the core and shows nothing", async () => {
    await boot(READY);
    const before = core();
    const t = c.transitionTo("refresh");
    fake.last("whoami").reject("boom");
    await t;
    expect(core()).toBe(before);
    expect(c.getState().error).toBeNull();
  });

  it("sync_whitelist reclassifies from an identity and drops null and failures, keeping the error", async () => {
    await boot(MISMATCH);
    const t1 = c.transitionTo("logout_discord");
    fake.last("logoutDiscord").reject("x");
    await t1;
    const t2 = c.transitionTo("sync_whitelist");
    fake.last("whoamiSync").resolve(null);
    await t2;
    expect(c.getState().error).toBe("Discord 로그아웃 실패: x");
    const t3 = c.transitionTo("sync_whitelist");
    fake.last("whoamiSync").resolve(READY);
    await t3;
    expect(core().kind).toBe("ready");
  });

  it("an answer asked before start-up serves only a first refresh; after another transition it is stale", async () => {
    const adapter = { ...fake.adapter, onDeviceCode: subscribeDeviceCode, cancelDiscordLink } as unknown as AccountAdapter;
    const first = new AuthController(adapter, Promise.resolve(READY));
    await first.transitionTo("refresh");
    expect(first.getState().core.kind).toBe("ready");
    expect(fake.calls.whoami).toHaveLength(0);

    // The identity event came first: its answer is newer than the early one, which is dropped.
    const late = new AuthController(adapter, Promise.resolve(READY));
    const sync = late.transitionTo("sync_whitelist");
    fake.last("whoamiSync").resolve(MISMATCH);
    await sync;
    const t = late.transitionTo("refresh");
    fake.last("whoami").resolve(MISMATCH);
    await t;
    expect(fake.calls.whoami).toHaveLength(1);
    expect(late.getState().core.kind).toBe("mismatch");
  });
});

describe("sign-in transitions", () => {
  it("discord_login: pending, then the answer's classification; a second one meanwhile is dropped", async () => {
    await boot(null);
    const t = c.transitionTo("discord_login");
    expect(core().kind).toBe("discord_pending");
    await c.transitionTo("discord_login");
    await c.transitionTo("sync_whitelist");
    expect(fake.calls.linkDiscord).toHaveLength(1);
    expect(fake.calls.whoamiSync).toHaveLength(0);
    fake.last("linkDiscord").resolve(READY);
    await t;
    expect(core().kind).toBe("ready");
  });

  it.each<[string, object | null, unknown, Core["kind"], string | null]>([
    ["a cancel from anon", null, new Error("DISCORD_LINK_CANCELLED"), "anon", null],
    ["a cancel from ready", READY, new Error("DISCORD_LINK_CANCELLED"), "ready", null],
    ["a time-out from mismatch", MISMATCH, new Error("Discord 연동 시간 초과 — 다시 시도해 주세요"), "mismatch",
     "Discord 연동 시간 초과 — 다시 시도해 주세요"],
  ])("discord_login: %s", async (_, start, failure, kind, error) => {
    await boot(start);
    const before = core();
    const t = c.transitionTo("discord_login");
    fake.last("linkDiscord").reject(failure);
    await t;
    expect(core().kind).toBe(kind);
    if (kind !== "anon") expect(core()).toBe(before);
    expect(c.getState().error).toBe(error);
  });

  it("ms_login: device codes while pending, the answer merged with the identity, then a refresh", async () => {
    await boot({ ...READY, mcUuid: "", mcUsername: "" });
    const t = c.transitionTo("ms_login");
    expect(core()).toEqual({ kind: "ms_pending", identity: expect.objectContaining({ discordId: "d1" }), deviceCode: null });
    await flush();
    const code = { verificationUri: "https://microsoft.com/link", userCode: "ABCD", expiresInSecs: 900 };
    deviceCodes[0](code);
    expect(selectDeviceCode(c.getState())).toEqual(code);
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve", discordId: "ignored" });
    await flush();
    expect(core()).toMatchObject({ kind: "ready", identity: { discordId: "d1", mcUuid: "u1" } });
    expect(unsubscribed).toBe(1);
    fake.last("whoami").resolve(MISMATCH);
    await t;
    expect(core().kind).toBe("mismatch");
    deviceCodes[0](code); // after the sign-in: ignored
    expect(selectDeviceCode(c.getState())).toBeNull();
  });

  it.each<[string, object | null, string, Core["kind"], string | null]>([
    ["a cancel from ready (a relink)", READY, "인증 실패: LOGIN_CANCELLED", "ready", null],
    ["a cancel from anon", null, "인증 실패: LOGIN_CANCELLED", "anon", null],
    ["a failure from mismatch", MISMATCH, "인증 실패: AUTH_BUSY: 다른 로그인이 진행 중", "mismatch",
     "인증 실패: AUTH_BUSY: 다른 로그인이 진행 중"],
    ["a failure from anon", null, "Xbox 인증 실패", "anon", "Xbox 인증 실패"],
  ])("ms_login: %s", async (_, start, failure, kind, error) => {
    await boot(start);
    const t = c.transitionTo("ms_login");
    await flush();
    fake.last("login").reject(failure);
    await t;
    expect(core().kind).toBe(kind);
    expect(c.getState().error).toBe(error);
    expect(unsubscribed).toBe(1);
    expect(fake.calls.whoami).toHaveLength(1);
  });

  it("ms_login: an answer without a community sign-in is anon until the refresh reclassifies", async () => {
    await boot(null);
    const t = c.transitionTo("ms_login");
    await flush();
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve" });
    await flush();
    expect(core().kind).toBe("anon");
    fake.last("whoami").resolve(READY);
    await t;
    expect(core().kind).toBe("ready");
  });

  it("cancelMsLogin before login was invoked keeps the sign-in from starting", async () => {
    await boot(READY);
    let confirm!: (off: () => void) => void;
    subscribeDeviceCode.mockImplementationOnce(() => new Promise((r) => (confirm = r)));
    const t = c.transitionTo("ms_login");
    const cancelled = c.cancelMsLogin();
    fake.last("cancelInflightIntent").reject("nothing in flight");
    await cancelled;
    confirm(() => unsubscribed++);
    await t;
    expect(fake.calls.login).toHaveLength(0);
    expect(core().kind).toBe("ready");
    expect(c.getState().error).toBeNull();
    expect(unsubscribed).toBe(1);
  });

  it("cancelMsLogin after login was invoked clears the code and cancels; a code arriving later is cancelled too", async () => {
    await boot(null);
    const t = c.transitionTo("ms_login");
    await flush();
    deviceCodes[0]({ verificationUri: "v", userCode: "C1", expiresInSecs: 1 });
    void c.cancelMsLogin();
    expect(selectDeviceCode(c.getState())).toBeNull();
    expect(fake.calls.cancelInflightIntent).toHaveLength(1);
    deviceCodes[0]({ verificationUri: "v", userCode: "C2", expiresInSecs: 1 });
    expect(selectDeviceCode(c.getState())).toBeNull();
    expect(fake.calls.cancelInflightIntent).toHaveLength(2);
    fake.last("login").reject("인증 실패: LOGIN_CANCELLED");
    await t;
    expect(core().kind).toBe("anon");
  });

  it("clearDeviceCode outside a Microsoft sign-in is refused", async () => {
    await boot(READY);
    expect(() => c.clearDeviceCode()).toThrow(new AuthPreconditionError("clearDeviceCode", "wrong_kind"));
  });

  it("switch_account signs Microsoft out, empties the Minecraft account and signs in again", async () => {
    await boot(READY);
    const t = c.transitionTo("switch_account");
    fake.last("logoutMs").resolve(null);
    await flush();
    expect(core()).toMatchObject({ kind: "ms_pending", identity: { discordId: "d1", mcUuid: "", mcUsername: "" } });
    fake.last("login").resolve({ mcUuid: "u9", mcUsername: "Nine" });
    await flush();
    fake.last("whoami").resolve({ ...READY, mcUuid: "u9" });
    await t;
    expect(selectIdentity(c.getState())).toMatchObject({ mcUuid: "u9" });

    const t2 = c.transitionTo("switch_ms_only");
    fake.last("logoutMs").reject("keyring");
    await t2;
    expect(c.getState().error).toBe("Microsoft 계정 로그아웃 실패: keyring");
    expect(core().kind).toBe("ready");
  });
});

describe("sign-out transitions", () => {
  it("logout ends in anon whatever the command answers, showing its failure", async () => {
    await boot(READY);
    c.beginMsLogout();
    const link = c.beginLink("relink");
    await flush();
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve" });
    await flush();
    fake.last("whoami").resolve(READY);
    await link;
    expect(c.getState().linkFlow.kind).toBe("pending");
    const t = c.transitionTo("logout");
    fake.last("logout").reject("키체인 삭제 실패");
    await t;
    expect(c.getState()).toEqual({
      core: { kind: "anon" },
      error: "키체인 삭제 실패",
      linkFlow: { kind: "idle", intent: null, previousMcUsername: null, busy: false, error: null },
      msLogoutIntent: false,
    });
  });

  it("logout_ms refreshes on success, shows its failure otherwise, and clears the intent either way", async () => {
    await boot(READY);
    c.beginMsLogout();
    const t = c.transitionTo("logout_ms");
    fake.last("logoutMs").reject("x");
    await t;
    expect(c.getState()).toMatchObject({ error: "Microsoft 계정 로그아웃 실패: x", msLogoutIntent: false });
    c.beginMsLogout();
    const t2 = c.transitionTo("logout_ms");
    fake.last("logoutMs").resolve(null);
    await flush();
    fake.last("whoami").resolve({ ...READY, mcUuid: "" });
    await t2;
    expect(c.getState()).toMatchObject({ core: { kind: "mismatch" }, error: null, msLogoutIntent: false });
  });

  it("a state write that changes nothing notifies nobody", async () => {
    await boot(READY);
    const listener = vi.fn();
    c.subscribe(listener);
    c.clearMsLogoutIntent();
    c.beginMsLogout();
    c.beginMsLogout();
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

describe("launch precondition", () => {
  it.each<[string, object, () => void, object]>([
    ["ok", { kind: "ok", mcUuid: "u1", mcUsername: "Steve" }, () => {}, { ok: true, mcUuid: "u1", mcUsername: "Steve" }],
    ["network_error", { kind: "network_error", detail: "dns 실패" }, () => {}, { ok: false }],
  ])("%s", async (_, answer, __, result) => {
    await boot(READY);
    const p = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").resolve(answer);
    await expect(p).resolves.toEqual(result);
    expect(c.getState().error).toBe(_ === "network_error" ? NETWORK_SENTENCE : null);
  });

  it("need_discord and need_ms run their sign-in and answer not ok", async () => {
    await boot(null);
    const p = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").resolve({ kind: "need_discord" });
    await flush();
    expect(core().kind).toBe("discord_pending");
    fake.last("linkDiscord").resolve(READY);
    await expect(p).resolves.toEqual({ ok: false });
    const p2 = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").resolve({ kind: "need_ms" });
    await flush();
    expect(core().kind).toBe("ms_pending");
    fake.last("login").reject("인증 실패: LOGIN_CANCELLED");
    await expect(p2).resolves.toEqual({ ok: false });
  });

  it("pair_mismatch turns ready into mismatch with the expected account", async () => {
    await boot(READY);
    const p = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").resolve({
      kind: "pair_mismatch",
      actualUuid: "u2",
      expectedUuid: "u1",
      expectedUsername: "Steve",
    });
    await expect(p).resolves.toEqual({ ok: false });
    expect(core()).toMatchObject({
      kind: "mismatch",
      identity: { mcUuid: "u2", expectedMcUuid: "u1", expectedMcUsername: "Steve", mismatchKind: "pair_mismatch", hasMcLink: true },
    });
  });

  it("a failing command reaches the caller", async () => {
    await boot(READY);
    const p = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").reject("LAUNCHER_TOKEN_MISSING: x");
    await expect(p).rejects.toBe("LAUNCHER_TOKEN_MISSING: x");
  });
});

describe("link and relink", () => {
  it("no_mc_link: a fresh Microsoft sign-in, then confirm links that account and refreshes", async () => {
    await boot({ discordId: "d1", mcUuid: "", mismatchKind: "no_link" });
    const p = c.dispatchLaunchPrecondition();
    fake.last("checkLaunchPrecondition").resolve({ kind: "no_mc_link" });
    await flush();
    expect(c.getState().linkFlow).toMatchObject({ kind: "pending", intent: "auto-link", previousMcUsername: null });
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve" });
    await flush();
    fake.last("whoami").resolve({ discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "no_link" });
    await expect(p).resolves.toEqual({ ok: false });

    const confirm = c.confirmLink();
    expect(c.getState().linkFlow.kind).toBe("busy");
    expect(fake.last("autoLinkMc").args).toEqual(["u1", "Steve"]);
    fake.last("autoLinkMc").reject("이미 다른 계정에 연결된 마인크래프트 계정입니다");
    await confirm;
    expect(c.getState().linkFlow).toMatchObject({ kind: "error", intent: "auto-link", error: "이미 다른 계정에 연결된 마인크래프트 계정입니다" });

    const again = c.confirmLink();
    fake.last("autoLinkMc").resolve(null);
    await flush();
    expect(c.getState().linkFlow.kind).toBe("idle");
    fake.last("whoami").resolve(READY);
    await again;
    expect(core().kind).toBe("ready");
  });

  it("a link failure that lands after a logout is refused and leaves the flow idle", async () => {
    await boot({ discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "no_link" });
    const p = c.beginLink("auto-link");
    await flush();
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve" });
    await flush();
    fake.last("whoami").resolve({ discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "no_link" });
    await p;
    const confirm = c.confirmLink();
    const out = c.transitionTo("logout");
    fake.last("logout").resolve(null);
    await out;
    fake.last("autoLinkMc").reject("연결 실패");
    await expect(confirm).rejects.toMatchObject({ name: "AuthPreconditionError", intent: "linkFlowError", reason: "no_link_intent" });
    expect(c.getState().linkFlow.kind).toBe("idle");
  });

  it("relink remembers the previous name and sends relink_mc", async () => {
    await boot({ ...MISMATCH, mcUsername: "", expectedMcUsername: "Steve" });
    const p = c.beginLink("relink");
    expect(c.getState().linkFlow).toMatchObject({ kind: "pending", intent: "relink", previousMcUsername: "Steve" });
    await flush();
    fake.last("login").resolve({ mcUuid: "u3", mcUsername: "Third" });
    await flush();
    fake.last("whoami").resolve({ ...MISMATCH, mcUuid: "u3", mcUsername: "Third" });
    await p;
    const confirm = c.confirmLink();
    expect(fake.last("relinkMc").args).toEqual(["u3", "Third"]);
    fake.last("relinkMc").resolve(null);
    await flush();
    fake.last("whoami").resolve(READY);
    await confirm;
    c.cancelLink();
    expect(c.getState().linkFlow.kind).toBe("idle");
  });

  it("a link confirmed while the sign-in's own refresh is out is read again once that answer is in", async () => {
    const linkedToAlex = { ...MISMATCH, mcUuid: "u1", mcUsername: "Steve", expectedMcUuid: "u2", expectedMcUsername: "Alex" };
    await boot(linkedToAlex);
    const p = c.beginLink("relink");
    await flush();
    fake.last("login").resolve({ mcUuid: "u1", mcUsername: "Steve" });
    await flush();
    // The dialog is up and pressed before the refresh that follows the sign-in has answered.
    const stale = fake.last("whoami");
    const confirm = c.confirmLink();
    fake.last("relinkMc").resolve(null);
    await flush();
    stale.resolve(linkedToAlex);
    await p;
    await flush();
    expect(fake.calls.whoami).toHaveLength(3);
    fake.last("whoami").resolve(READY);
    await confirm;
    expect(core().kind).toBe("ready");
    expect(c.getState().linkFlow.kind).toBe("idle");
  });

  it.each<[string, object, string | null]>([
    ["a pair mismatch: the linked account, not this PC's", { ...MISMATCH, expectedMcUsername: "Steve" }, "Steve"],
    ["no Minecraft sign-in on this PC", { ...MISMATCH, mcUsername: "", expectedMcUsername: "Steve" }, "Steve"],
    ["a change from ready: the account signed in is the linked one", READY, "Steve"],
    ["no name known", { ...MISMATCH, mcUsername: "" }, null],
  ])("relink from %s names the previous account", async (_, start, previous) => {
    await boot(start);
    void c.beginLink("relink");
    expect(c.getState().linkFlow).toMatchObject({ kind: "pending", intent: "relink", previousMcUsername: previous });
  });

  // A link starts with a fresh Microsoft sign-in; one that ends without signing in leaves nothing to confirm.
  const PAIRED_TO_STEVE = { ...MISMATCH, expectedMcUsername: "Steve" };
  const NOT_LINKED = { discordId: "d1", mcUuid: "u2", mcUsername: "Alex", mismatchKind: "no_link" } as const;
  it.each<[LinkIntent, string, object, "cancelled" | "failed" | "not started"]>([
    ["relink", "a pair mismatch", PAIRED_TO_STEVE, "cancelled"],
    ["relink", "a pair mismatch", PAIRED_TO_STEVE, "failed"],
    ["relink", "a pair mismatch", PAIRED_TO_STEVE, "not started"],
    ["relink", "ready", READY, "cancelled"],
    ["auto-link", "no link", NOT_LINKED, "cancelled"],
    ["auto-link", "no link", NOT_LINKED, "failed"],
  ])("%s from %s whose sign-in is %s ends the flow: no confirmation, no link command", async (intent, _, start, end) => {
    await boot(start);
    const running = end === "not started" ? c.transitionTo("refresh") : null;
    const p = c.beginLink(intent);
    await flush();
    if (end === "cancelled") {
      deviceCodes.at(-1)!({ verificationUri: "https://microsoft.com/link", userCode: "QVTEST-42", expiresInSecs: 900 });
      void c.cancelMsLogin();
      fake.last("cancelInflightIntent").resolve(null);
      fake.last("login").reject("인증 실패: LOGIN_CANCELLED");
    } else if (end === "failed") {
      fake.last("login").reject("인증 실패: 토큰 폴링 실패");
    }
    await p;
    if (running) {
      fake.last("whoami").resolve(start);
      await running;
    }
    const state = c.getState();
    expect(state.core).toEqual(classify(start as Identity));
    expect(state.linkFlow.kind).toBe("idle");
    expect(state.error).toBe(end === "failed" ? "인증 실패: 토큰 폴링 실패" : null);
    expect(shouldConfirmLink(state)).toBe(false);
    expect(selectDialogKind({ authState: state, gate: null, dismissed: { mismatch: true, banner: false } })).not.toBe("confirm_link");
    await expect(c.confirmLink()).rejects.toMatchObject({ reason: "no_link_intent" });
    expect(fake.calls.autoLinkMc).toHaveLength(0);
    expect(fake.calls.relinkMc).toHaveLength(0);
  });

  it.each<[string, object | null, boolean, string]>([
    ["no intent", READY, false, "no_link_intent"],
    ["no identity", null, true, "no_identity"],
    ["no Minecraft id", { discordId: "d1", mcUuid: "", mcUsername: "x" }, true, "no_mc_uuid"],
    ["no Minecraft name", { discordId: "d1", mcUuid: "u", mcUsername: "" }, true, "no_mc_username"],
  ])("confirmLink with %s is refused", async (_, start, withIntent, reason) => {
    await boot(start);
    if (withIntent) {
      // The sign-in proves an account the backend then reports as it is.
      const p = c.beginLink("auto-link");
      await flush();
      const { mcUuid, mcUsername } = (start ?? {}) as Identity;
      fake.last("login").resolve({ mcUuid, mcUsername });
      await flush();
      fake.last("whoami").resolve(start);
      await p;
      expect(c.getState().linkFlow.kind).toBe("pending");
    }
    await expect(c.confirmLink()).rejects.toMatchObject({ name: "AuthPreconditionError", intent: "confirmLink", reason });
  });
});

it("the Discord browser window can be reopened and the flow cancelled while it runs", async () => {
  await boot(null);
  await c.reopenDiscordLogin();
  c.cancelDiscordLogin();
  expect(fake.calls.reopenDiscordLink).toHaveLength(0);
  expect(cancelDiscordLink).not.toHaveBeenCalled();
  const t = c.transitionTo("discord_login");
  const reopened = c.reopenDiscordLogin();
  fake.last("reopenDiscordLink").reject("허용되지 않은 주소라서 열 수 없어요");
  await reopened;
  c.cancelDiscordLogin();
  expect(cancelDiscordLink).toHaveBeenCalledTimes(1);
  fake.last("linkDiscord").reject(new Error("DISCORD_LINK_CANCELLED"));
  await t;
  expect(core().kind).toBe("anon");
});
