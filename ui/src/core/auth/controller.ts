// The player's two sign-ins (the community account through Discord, the Microsoft account through the
// device code) and whether the Minecraft account is the one linked to the community account: one state,
// changed by one transition at a time.
import type { AccountAdapter, DeviceCode, IdentitySnapshot } from "../ipc/client";
import { DISCORD_LINK_CANCELLED, LOGIN_CANCELLED, failureText } from "../ipc/client";
import { createStore } from "../store/createStore";
import { NETWORK_SENTENCE } from "../text/errorText";

export type Identity = IdentitySnapshot & {
  mcUuid?: string | null;
  mcUsername?: string | null;
  discordId?: string | null;
  whitelisted?: boolean;
  whitelistedServers?: string[];
  mismatchKind?: "no_link" | "pair_mismatch" | "match";
  expectedMcUuid?: string | null;
  expectedMcUsername?: string | null;
  expectedMcFreshness?: unknown;
  hasMcLink?: boolean;
};

export type Core =
  | { kind: "loading" }
  | { kind: "anon" }
  | { kind: "ready"; identity: Identity }
  | { kind: "mismatch"; identity: Identity }
  | { kind: "discord_pending" }
  | { kind: "ms_pending"; identity: Identity | null; deviceCode: DeviceCode | null };

export type LinkIntent = "auto-link" | "relink";
export type LinkFlow =
  | { kind: "idle"; intent: null; previousMcUsername: null; busy: false; error: null }
  | { kind: "pending"; intent: LinkIntent; previousMcUsername: string | null; busy: false; error: null }
  | { kind: "busy"; intent: LinkIntent; previousMcUsername: string | null; busy: true; error: null }
  | { kind: "error"; intent: LinkIntent; previousMcUsername: string | null; busy: false; error: string };

export interface AuthState {
  core: Core;
  linkFlow: LinkFlow;
  msLogoutIntent: boolean;
  error: string | null;
}

export type Intent =
  | "refresh"
  | "sync_whitelist"
  | "discord_login"
  | "ms_login"
  | "switch_account"
  | "switch_ms_only"
  | "logout"
  | "logout_ms"
  | "logout_discord";

export type PreconditionAnswer = { ok: true; mcUuid: string; mcUsername: string } | { ok: false };

export class AuthPreconditionError extends Error {
  readonly intent: string;
  readonly reason: string;
  constructor(intent: string, reason: string) {
    super(`AuthPreconditionError: ${intent} blocked by '${reason}'`);
    this.name = "AuthPreconditionError";
    this.intent = intent;
    this.reason = reason;
  }
}

const IDLE_FLOW: LinkFlow = { kind: "idle", intent: null, previousMcUsername: null, busy: false, error: null };
export const initialAuthState = (): AuthState => ({
  core: { kind: "loading" },
  linkFlow: IDLE_FLOW,
  msLogoutIntent: false,
  error: null,
});

export const selectKind = (s: AuthState) => s.core.kind;
export const selectIdentity = (s: AuthState): Identity | null =>
  s.core.kind === "ready" || s.core.kind === "mismatch" || s.core.kind === "ms_pending" ? s.core.identity : null;
export const selectError = (s: AuthState) => s.error;
export const selectDeviceCode = (s: AuthState) => (s.core.kind === "ms_pending" ? s.core.deviceCode : null);
export const selectIsPending = (s: AuthState) =>
  s.core.kind === "loading" || s.core.kind === "discord_pending" || s.core.kind === "ms_pending";

export function classify(identity: Identity): Core {
  if (!identity.discordId) return { kind: "anon" };
  if (identity.mismatchKind === "pair_mismatch" || identity.mismatchKind === "no_link" || !identity.mcUuid) {
    return { kind: "mismatch", identity };
  }
  return { kind: "ready", identity };
}

const KEPT_UNLESS_UNDEFINED = ["mcUuid", "mcUsername", "discordId", "whitelisted", "whitelistedServers"] as const;
const TAKEN_WHEN_PRESENT = ["mismatchKind", "expectedMcUuid", "expectedMcUsername", "expectedMcFreshness", "hasMcLink"] as const;

/** An identity with a partial answer laid over it. */
export function mergeIdentity(identity: Identity | null, patch: Partial<Identity>): Identity {
  const out: Identity = identity
    ? { ...identity }
    : { mcUuid: undefined, mcUsername: undefined, discordId: null, whitelisted: false, whitelistedServers: [] };
  for (const k of KEPT_UNLESS_UNDEFINED) {
    if (patch[k] !== undefined) (out as Record<string, unknown>)[k] = patch[k];
  }
  for (const k of TAKEN_WHEN_PRESENT) {
    if (k in patch) (out as Record<string, unknown>)[k] = patch[k];
  }
  return out;
}

const identityOf = (core: Core): Identity | null =>
  core.kind === "ready" || core.kind === "mismatch" || core.kind === "ms_pending" ? core.identity : null;

export class AuthController {
  private readonly store = createStore<AuthState>(initialAuthState());
  private busy = false;
  // Settles when the transition that runs now ends.
  private idle: Promise<void> = Promise.resolve();
  // A cancel of the Microsoft sign-in that came before `login` was invoked (or before the backend had
  // taken it): the sign-in does not start, and a device code that comes after it is cancelled again.
  private msCancel: { requested: boolean; loginInvoked: boolean } | null = null;
  // Microsoft sign-ins that ended signed in: a link flow reads it to learn whether the sign-in it started
  // proved an account.
  private signIns = 0;

  // The answer of a `whoami` asked before the controller existed (at page start): the first refresh takes
  // it when that refresh is the controller's first transition, so nothing has changed the account since.
  private early: Promise<IdentitySnapshot | null> | null;

  constructor(
    private readonly ipc: AccountAdapter,
    early: Promise<IdentitySnapshot | null> | null = null,
  ) {
    this.early = early;
  }

  getState = () => this.store.getState();
  subscribe = (listener: (s: AuthState) => void) => this.store.subscribe(listener);

  // State writes: the core only for another object, error and the logout intent only on a change.
  private setCore(core: Core) {
    if (core !== this.getState().core) this.store.replace({ ...this.getState(), core });
  }
  private setError(error: string | null) {
    if (error !== this.getState().error) this.store.replace({ ...this.getState(), error });
  }
  private setLinkFlow(linkFlow: LinkFlow) {
    this.store.replace({ ...this.getState(), linkFlow });
  }
  private setMsLogoutIntent(value: boolean) {
    if (value !== this.getState().msLogoutIntent) this.store.replace({ ...this.getState(), msLogoutIntent: value });
  }

  async transitionTo(intent: Intent): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    let ended!: () => void;
    this.idle = new Promise((resolve) => (ended = resolve));
    const early = this.early;
    this.early = null;
    try {
      if (intent !== "sync_whitelist") this.setError(null);
      if (intent === "refresh" && early) await this.refresh(early);
      else await this.run(intent);
    } finally {
      this.busy = false;
      ended();
    }
  }

  // A refresh that must see a change the backend has just made: it waits for a transition that runs now
  // (whose own answer may have been asked before the change) instead of being dropped by it.
  private async refreshAfterRunning(): Promise<void> {
    while (this.busy) await this.idle;
    await this.transitionTo("refresh");
  }

  private async run(intent: Intent): Promise<void> {
    switch (intent) {
      case "refresh":
        return this.refresh();
      case "sync_whitelist": {
        try {
          const identity = await this.ipc.whoamiSync();
          if (identity) this.setCore(classify(identity as Identity));
        } catch {
          // kept as it was
        }
        return;
      }
      case "discord_login":
        return this.discordLogin();
      case "ms_login":
        return this.msLogin();
      case "switch_account":
      case "switch_ms_only": {
        const identity = identityOf(this.getState().core);
        try {
          await this.ipc.logoutMs();
        } catch (e) {
          this.setError(`Microsoft 계정 로그아웃 실패: ${textOf(e)}`);
          return;
        }
        if (identity) this.setCore(classify(mergeIdentity(identity, { mcUuid: "", mcUsername: "" })));
        return this.msLogin();
      }
      case "logout": {
        let error: string | null = null;
        try {
          await this.ipc.logout();
        } catch (e) {
          error = textOf(e);
        }
        this.store.replace({ core: { kind: "anon" }, error, linkFlow: IDLE_FLOW, msLogoutIntent: false });
        return;
      }
      case "logout_ms": {
        try {
          await this.ipc.logoutMs();
          await this.refresh();
        } catch (e) {
          this.setError(`Microsoft 계정 로그아웃 실패: ${textOf(e)}`);
        } finally {
          this.setMsLogoutIntent(false);
        }
        return;
      }
      case "logout_discord": {
        try {
          await this.ipc.logoutDiscord();
        } catch (e) {
          this.setError(`Discord 로그아웃 실패: ${textOf(e)}`);
          return;
        }
        return this.refresh();
      }
    }
  }

  private async refresh(asked?: Promise<IdentitySnapshot | null>) {
    const wasLoading = this.getState().core.kind === "loading";
    try {
      const identity = await (asked ?? this.ipc.whoami());
      this.setCore(identity ? classify(identity as Identity) : { kind: "anon" });
    } catch (e) {
      if (wasLoading) {
        this.setCore({ kind: "anon" });
        this.setError(textOf(e));
      }
    }
  }

  private async discordLogin() {
    const remembered = this.getState().core;
    this.setCore({ kind: "discord_pending" });
    try {
      const identity = await this.ipc.linkDiscord();
      this.setCore(classify(identity as Identity));
    } catch (e) {
      if (textOf(e).includes(DISCORD_LINK_CANCELLED)) this.restoreAfterCancel(remembered);
      else this.restoreWithError(remembered, textOf(e));
    }
  }

  private async msLogin() {
    const remembered = this.getState().core;
    const identity = identityOf(remembered);
    this.setCore({ kind: "ms_pending", identity, deviceCode: null });
    const cancel = { requested: false, loginInvoked: false };
    this.msCancel = cancel;
    let unsubscribe: (() => void) | null = null;
    let signedIn = false;
    try {
      unsubscribe = await this.ipc.onDeviceCode((deviceCode) => {
        const core = this.getState().core;
        if (core.kind !== "ms_pending" || this.msCancel !== cancel) return;
        if (cancel.requested) {
          // The cancel came before the backend had taken the sign-in: cancel it now.
          this.ipc.cancelInflightIntent().catch(() => {});
          return;
        }
        this.setCore({ ...core, deviceCode });
      });
      if (cancel.requested) throw LOGIN_CANCELLED;
      cancel.loginInvoked = true;
      const answer = (await this.ipc.login()) as Identity;
      this.setCore(classify(mergeIdentity(identity, { mcUuid: answer.mcUuid, mcUsername: answer.mcUsername })));
      signedIn = true;
      this.signIns++;
    } catch (e) {
      if (textOf(e).includes(LOGIN_CANCELLED)) this.restoreAfterCancel(remembered);
      else this.restoreWithError(remembered, textOf(e));
    } finally {
      if (this.msCancel === cancel) this.msCancel = null;
      unsubscribe?.();
    }
    if (signedIn) await this.refresh();
  }

  private restoreAfterCancel(remembered: Core) {
    if (remembered.kind === "ms_pending" || remembered.kind === "loading") this.setCore({ kind: "anon" });
    else this.setCore(remembered);
  }

  private restoreWithError(remembered: Core, error: string) {
    if (remembered.kind === "ms_pending") {
      this.setCore(remembered.identity ? classify(remembered.identity) : { kind: "anon" });
    } else if (remembered.kind === "loading") {
      this.setCore({ kind: "anon" });
    } else {
      this.setCore(remembered);
    }
    this.setError(error);
  }

  async dispatchLaunchPrecondition(): Promise<PreconditionAnswer> {
    this.setError(null);
    const answer = (await this.ipc.checkLaunchPrecondition()) as { kind: string } & Record<string, unknown>;
    switch (answer.kind) {
      case "ok":
        return { ok: true, mcUuid: answer.mcUuid as string, mcUsername: answer.mcUsername as string };
      case "need_discord":
        await this.transitionTo("discord_login");
        return { ok: false };
      case "need_ms":
        await this.transitionTo("ms_login");
        return { ok: false };
      case "no_mc_link":
        await this.beginLink("auto-link");
        return { ok: false };
      case "pair_mismatch": {
        const identity = mergeIdentity(identityOf(this.getState().core), {
          mcUuid: answer.actualUuid as string,
          expectedMcUuid: answer.expectedUuid as string,
          expectedMcUsername: answer.expectedUsername as string,
          mismatchKind: "pair_mismatch",
          hasMcLink: true,
        });
        this.setCore({ kind: "mismatch", identity });
        return { ok: false };
      }
      case "network_error":
        this.setError(NETWORK_SENTENCE);
        return { ok: false };
      default:
        return { ok: false };
    }
  }

  async beginLink(intent: LinkIntent): Promise<void> {
    const identity = identityOf(this.getState().core);
    // A relink replaces the account linked now: that is the expected one. This PC's account is the previous
    // name only when no link is known (after a pair mismatch it is the account about to be linked).
    const previous = intent === "relink" ? identity?.expectedMcUsername || identity?.mcUsername || null : null;
    const flow: LinkFlow = { kind: "pending", intent, previousMcUsername: previous, busy: false, error: null };
    this.setLinkFlow(flow);
    const signIns = this.signIns;
    await this.transitionTo("ms_login");
    // Only an account that this sign-in proved may be linked. One that was cancelled, failed or did not run
    // (another transition was running) ends the flow: the identity now holds the account from before it.
    if (this.signIns === signIns && this.getState().linkFlow === flow) this.setLinkFlow(IDLE_FLOW);
  }

  async confirmLink(): Promise<void> {
    const flow = this.getState().linkFlow;
    if (!flow.intent) throw new AuthPreconditionError("confirmLink", "no_link_intent");
    const identity = identityOf(this.getState().core);
    if (!identity) throw new AuthPreconditionError("confirmLink", "no_identity");
    if (!identity.mcUuid) throw new AuthPreconditionError("confirmLink", "no_mc_uuid");
    if (!identity.mcUsername) throw new AuthPreconditionError("confirmLink", "no_mc_username");
    const intent = flow.intent;
    this.moveLinkFlow("busy");
    try {
      if (intent === "auto-link") await this.ipc.autoLinkMc(identity.mcUuid, identity.mcUsername);
      else await this.ipc.relinkMc(identity.mcUuid, identity.mcUsername);
    } catch (e) {
      // A logout meanwhile left the flow idle: the failure must not bring the dialog back.
      this.moveLinkFlow("error", textOf(e));
      return;
    }
    this.setLinkFlow(IDLE_FLOW);
    // The dialog can be confirmed while the refresh after its sign-in is still out; that answer predates
    // the link and would bring the mismatch back.
    await this.refreshAfterRunning();
  }

  /** Moves a running link flow to busy or error, keeping its intent; an idle flow has none to keep. */
  private moveLinkFlow(kind: "busy" | "error", error = "") {
    const flow = this.getState().linkFlow;
    if (flow.kind === "idle") {
      throw new AuthPreconditionError(kind === "busy" ? "linkFlowBusy" : "linkFlowError", "no_link_intent");
    }
    const { intent, previousMcUsername } = flow;
    this.setLinkFlow(
      kind === "busy"
        ? { kind, intent, previousMcUsername, busy: true, error: null }
        : { kind, intent, previousMcUsername, busy: false, error },
    );
  }

  cancelLink() {
    this.setLinkFlow(IDLE_FLOW);
  }

  clearDeviceCode() {
    const core = this.getState().core;
    if (core.kind !== "ms_pending") throw new AuthPreconditionError("clearDeviceCode", "wrong_kind");
    if (core.deviceCode) this.setCore({ ...core, deviceCode: null });
  }

  async cancelMsLogin(): Promise<void> {
    const core = this.getState().core;
    if (core.kind !== "ms_pending") return;
    if (core.deviceCode) this.setCore({ ...core, deviceCode: null });
    if (this.msCancel) this.msCancel.requested = true;
    try {
      await this.ipc.cancelInflightIntent();
    } catch {
      // the sign-in ends anyway, or was never started
    }
  }

  beginMsLogout() {
    this.setMsLogoutIntent(true);
  }
  clearMsLogoutIntent() {
    this.setMsLogoutIntent(false);
  }

  async reopenDiscordLogin(): Promise<void> {
    if (this.getState().core.kind !== "discord_pending") return;
    try {
      await this.ipc.reopenDiscordLink();
    } catch {
      // the browser did not open; the flow keeps waiting
    }
  }

  cancelDiscordLogin() {
    if (this.getState().core.kind === "discord_pending") this.ipc.cancelDiscordLink();
  }
}

function textOf(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return failureText(e) || String(e);
}
