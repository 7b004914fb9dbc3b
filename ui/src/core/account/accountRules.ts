// What the account page shows of the two sign-ins, apart from the components.
import type { BadgeVariant } from "../primitives/Badge";
import type { Identity } from "../auth/controller";
import type { ViewerState } from "../viewer/viewerStore";

export type MsLinkState = "no_local" | "no_link" | "mismatch" | "match";

/** How the Minecraft account signed in on this computer stands to the one linked to the community account. */
export function msLinkState(identity: Identity | null | undefined): MsLinkState {
  if (!identity || !identity.mcUuid) return "no_local";
  if (identity.mismatchKind === "no_link" || identity.hasMcLink === false) return "no_link";
  if (identity.mismatchKind === "pair_mismatch") return "mismatch";
  return "match";
}

export const MS_CHIPS: Record<MsLinkState, { text: string; variant: BadgeVariant }> = {
  no_local: { text: "로그인 안 됨", variant: "default" },
  no_link: { text: "연결 안 됨", variant: "info" },
  mismatch: { text: "다른 계정", variant: "warn" },
  match: { text: "연결됨", variant: "ok" },
};

/** The player id's 32 hexadecimal digits in lower case, or null when it does not have exactly 32. */
export function uuidDigits(uuid: string | null | undefined): string | null {
  const digits = (uuid ?? "").replace(/[^0-9a-fA-F]/g, "").toLowerCase();
  return digits.length === 32 ? digits : null;
}
export const uuidShort = (digits: string) => `${digits.slice(0, 4)}…${digits.slice(-4)}`;
export const uuidDashed = (d: string) =>
  `${d.slice(0, 8)}-${d.slice(8, 12)}-${d.slice(12, 16)}-${d.slice(16, 20)}-${d.slice(20)}`;

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** The member's name: the display name, else the user name; null without a display. */
export function viewerName(display: ViewerState["display"]): string | null {
  if (!display) return null;
  return text(display.displayName) ?? text(display.username);
}

/** The "@name" line, shown only when the display name is another text than the user name. */
export function viewerHandle(display: ViewerState["display"]): string | null {
  const username = text(display?.username);
  if (!username || viewerName(display) === username) return null;
  return `@${username}`;
}

export function equippedTitle(display: ViewerState["display"]): string | null {
  const title = display?.equippedTitle;
  if (title && typeof title === "object") return text((title as Record<string, unknown>).label);
  return null;
}

/** A number in Korean digit grouping. */
export const groupedNumber = (n: number) => n.toLocaleString("ko-KR");

/** The header's statistics: the site level only when known, the points or "—" without a wallet. */
export function accountStats(wallet: ViewerState["wallet"]): { level: string | null; points: string } {
  const progress = wallet?.siteProgress;
  const level = progress && typeof progress === "object" ? (progress as Record<string, unknown>).level : undefined;
  const points = wallet?.points;
  return {
    level: typeof level === "number" && Number.isFinite(level) ? groupedNumber(level) : null,
    points: typeof points === "number" && Number.isFinite(points) ? groupedNumber(points) : "—",
  };
}

export const ACCOUNT_ERROR_FALLBACK = "계정 작업을 마치지 못했습니다.";
export const COPIED_MS = 2000;
