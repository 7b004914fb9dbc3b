// @vitest-environment node
import { describe, expect, it } from "vitest";
import { type AuthState, type Core, type Identity, type LinkFlow, initialAuthState } from "../auth/controller";
import type { GateResult } from "../update/gate";
import { type DialogKind, isFullWindowKind, selectDialogKind, shouldConfirmLink } from "./dialogKind";
import { formatMegabytes, progressPercent, progressText } from "./updateSizes";

const code = { verificationUri: "https://www.microsoft.com/link/", userCode: "ABCD-EFGH", expiresInSecs: 900 };
const full: Identity = { discordId: "1", mcUuid: "u1", mcUsername: "Steve", whitelisted: true };
const noLink: Identity = { discordId: "1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "no_link" };
const pair: Identity = { ...full, mismatchKind: "pair_mismatch", expectedMcUsername: "Alex" };
const pending: LinkFlow = { kind: "pending", intent: "relink", previousMcUsername: "Alex", busy: false, error: null };

const closed: GateResult = { status: "maintenance", message: "점검", reason: "closed" };
const policy: GateResult = { status: "maintenance", message: null, reason: "policy" };
const forced: GateResult = { status: "force_update", minSupported: "0.2.0", latest: "0.2.1" };
const recommend: GateResult = { status: "recommend_update", latest: "0.1.35" };

function ctx(
  core: Core,
  { gate = null, flow, logout = false, mismatchDismissed = false }: { gate?: GateResult | null; flow?: LinkFlow; logout?: boolean; mismatchDismissed?: boolean } = {},
) {
  const authState: AuthState = { ...initialAuthState(), core, msLogoutIntent: logout, ...(flow ? { linkFlow: flow } : {}) };
  return { authState, gate, dismissed: { mismatch: mismatchDismissed, banner: false } };
}

describe("selectDialogKind", () => {
  it.each<[string, ReturnType<typeof ctx>, DialogKind]>([
    ["force_update blocks", ctx({ kind: "ready", identity: full }, { gate: forced }), "version_gate"],
    ["closed maintenance blocks", ctx({ kind: "ready", identity: full }, { gate: closed }), "version_gate"],
    ["a blocking gate wins over a device code", ctx({ kind: "ms_pending", identity: null, deviceCode: code }, { gate: forced }), "version_gate"],
    ["a blocking gate wins over the sign-in", ctx({ kind: "anon" }, { gate: closed }), "version_gate"],
    ["policy maintenance does not block", ctx({ kind: "ready", identity: full }, { gate: policy }), "none"],
    ["a recommended update does not block", ctx({ kind: "ready", identity: full }, { gate: recommend }), "none"],
    ["a device code", ctx({ kind: "ms_pending", identity: full, deviceCode: code }), "device_code"],
    ["a device code wins over a mismatch's link flow", ctx({ kind: "ms_pending", identity: pair, deviceCode: code }, { flow: pending }), "device_code"],
    ["signed out", ctx({ kind: "anon" }), "login"],
    ["the browser flow", ctx({ kind: "discord_pending" }), "login_waiting"],
    ["a Microsoft sign-in before its code, no identity", ctx({ kind: "ms_pending", identity: null, deviceCode: null }), "login_waiting"],
    ["a Microsoft sign-in before its code, with an identity", ctx({ kind: "ms_pending", identity: full, deviceCode: null }), "none"],
    ["a pending link with a full identity", ctx({ kind: "mismatch", identity: pair }, { flow: pending }), "confirm_link"],
    // The fresh sign-in that proves the account has not shown its code yet: nothing to confirm.
    ["a pending link while the sign-in runs without a code", ctx({ kind: "ms_pending", identity: pair, deviceCode: null }, { flow: pending }), "none"],
    ["a pending link without a Minecraft name", ctx({ kind: "mismatch", identity: { ...pair, mcUsername: "" } }, { flow: pending }), "pair_mismatch"],
    ["no linked Minecraft account", ctx({ kind: "mismatch", identity: noLink }), "no_mc_link"],
    ["another Minecraft account linked", ctx({ kind: "mismatch", identity: pair }), "pair_mismatch"],
    ["the mismatch dialogs dismissed", ctx({ kind: "mismatch", identity: pair }, { mismatchDismissed: true }), "none"],
    ["dismissed, a Microsoft logout still asks", ctx({ kind: "mismatch", identity: noLink }, { mismatchDismissed: true, logout: true }), "ms_logout_confirm"],
    ["a Microsoft logout", ctx({ kind: "ready", identity: full }, { logout: true }), "ms_logout_confirm"],
    ["a mismatch without a kind (empty Minecraft id)", ctx({ kind: "mismatch", identity: { discordId: "1" } }), "none"],
    ["loading", ctx({ kind: "loading" }), "none"],
    ["ready", ctx({ kind: "ready", identity: full }), "none"],
  ])("%s", (_, context, kind) => {
    expect(selectDialogKind(context)).toBe(kind);
  });

  it("shouldConfirmLink needs a link flow, no device code and both Minecraft fields", () => {
    const with_ = (core: Core, flow?: LinkFlow) => shouldConfirmLink(ctx(core, { flow }).authState);
    expect(with_({ kind: "ready", identity: full }, pending)).toBe(true);
    expect(with_({ kind: "ready", identity: full })).toBe(false);
    expect(with_({ kind: "ms_pending", identity: full, deviceCode: code }, pending)).toBe(false);
    expect(with_({ kind: "ms_pending", identity: full, deviceCode: null }, pending)).toBe(false);
    expect(with_({ kind: "ready", identity: { ...full, mcUuid: null } }, pending)).toBe(false);
  });

  it("isFullWindowKind names the four kinds that replace the frame", () => {
    const kinds: DialogKind[] = ["version_gate", "device_code", "login", "login_waiting", "confirm_link", "no_mc_link", "pair_mismatch", "ms_logout_confirm", "none"];
    expect(kinds.map(isFullWindowKind)).toEqual(["version_gate", "device_code", "login", "login_waiting", null, null, null, null, null]);
  });
});

describe("update progress", () => {
  it.each<[number, number | undefined, number | null, string]>([
    [1_572_864, undefined, null, "1.5MB"],
    [1_572_864, 0, null, "1.5MB"],
    [13_107_200, 26_214_400, 50, "50% · 12.5MB / 25.0MB"],
    [1, 3, 33, "33% · 0.0MB / 0.0MB"],
    [2, 3, 67, "67% · 0.0MB / 0.0MB"],
    [5_000_000, 4_000_000, 100, "100% · 4.8MB / 3.8MB"],
  ])("%d of %s bytes", (downloaded, total, pct, text) => {
    expect(progressPercent(downloaded, total)).toBe(pct);
    expect(progressText(downloaded, total)).toBe(text);
  });
  it("sizes read in MB with one decimal", () => {
    expect(formatMegabytes(13_107_200)).toBe("12.5MB");
  });
});
