// The sign-in screen's rules: the three steps at its top, the device-code countdown and the shortened
// verification address on the open button.
import type { Core } from "../auth/controller";

type CoreKind = Core["kind"];

export type SignInBody = "login" | "waiting" | "device_code";
export interface SignInStep {
  number: 1 | 2 | 3;
  label: string;
  now: boolean;
  done: boolean;
}

/** The steps "Discord", "Microsoft", "입장" for the body shown, the core's kind and the identity's Discord id. */
export function signInSteps(body: SignInBody, kind: CoreKind, discordId: string | null | undefined): SignInStep[] {
  const current = body === "device_code" || kind === "ms_pending" ? 2 : 1;
  return [
    { number: 1, label: "Discord", now: current === 1, done: !!discordId && current > 1 },
    { number: 2, label: "Microsoft", now: current === 2, done: false },
    { number: 3, label: "입장", now: false, done: false },
  ];
}

/** Minutes and two-digit seconds of the remaining time, never below 0:00. */
export function formatRemaining(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** The address without its scheme, a leading "www." and one trailing "/". */
export function shortenAddress(url: string): string {
  return url.replace(/^https?:\/\//, "").replace(/^www\./, "").replace(/\/$/, "");
}
