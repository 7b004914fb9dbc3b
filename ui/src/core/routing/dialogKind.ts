// One rule picks what covers the frame: a full-window screen (version gate, sign-in, device code) that
// replaces it, or an account dialog drawn over it.
import { type AuthState, selectDeviceCode, selectIdentity } from "../auth/controller";
import { type GateResult, isBlockingGate } from "../update/gate";

export type DialogKind =
  | "version_gate"
  | "device_code"
  | "login"
  | "login_waiting"
  | "confirm_link"
  | "no_mc_link"
  | "pair_mismatch"
  | "ms_logout_confirm"
  | "none";

export type FullWindowKind = "version_gate" | "device_code" | "login" | "login_waiting";

export interface FrameContext {
  authState: AuthState;
  gate: GateResult | null;
  dismissed: { mismatch: boolean; banner: boolean };
}

/**
 * A Minecraft account is to be confirmed for a pending link: no device code shown, a full identity, and no
 * Microsoft sign-in running (the one a link starts with proves the account; until it ends the identity
 * holds the account signed in before it).
 */
export function shouldConfirmLink(state: AuthState): boolean {
  const identity = selectIdentity(state);
  return (
    state.core.kind !== "ms_pending" &&
    selectDeviceCode(state) === null &&
    state.linkFlow.kind !== "idle" &&
    !!identity?.mcUuid &&
    !!identity?.mcUsername
  );
}

/** The first kind whose condition holds, in priority order. */
export function selectDialogKind({ authState, gate, dismissed }: FrameContext): DialogKind {
  const core = authState.core;
  const identity = selectIdentity(authState);
  if (isBlockingGate(gate)) return "version_gate";
  if (core.kind === "ms_pending" && selectDeviceCode(authState) !== null) return "device_code";
  if (core.kind === "anon") return "login";
  if (!identity && (core.kind === "discord_pending" || core.kind === "ms_pending")) return "login_waiting";
  if (shouldConfirmLink(authState)) return "confirm_link";
  if (core.kind === "mismatch" && !dismissed.mismatch) {
    if (core.identity.mismatchKind === "no_link") return "no_mc_link";
    if (core.identity.mismatchKind === "pair_mismatch") return "pair_mismatch";
  }
  if (authState.msLogoutIntent) return "ms_logout_confirm";
  return "none";
}

const FULL_WINDOW: ReadonlySet<DialogKind> = new Set(["version_gate", "device_code", "login", "login_waiting"]);

export function isFullWindowKind(kind: DialogKind): FullWindowKind | null {
  return FULL_WINDOW.has(kind) ? (kind as FullWindowKind) : null;
}
