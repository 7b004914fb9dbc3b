// The community's version gate as the interface reads it: whether it blocks the launcher, and whether the
// notice line under the top bar announces a newer version.
import { SITE_BASE } from "../config";

export type GateResult =
  | { status: "ok" }
  | { status: "recommend_update"; latest: string }
  | { status: "force_update"; minSupported: string; latest: string }
  | { status: "maintenance"; message: string | null; reason: "policy" | "closed" | (string & {}) };

/** The community web site's download page; every "download" action opens it in the system browser. */
export const DOWNLOAD_PAGE_URL = `${SITE_BASE}/download`;

/** A forced update, or maintenance other than the "policy" kind, keeps the player out. */
export function isBlockingGate(gate: GateResult | null | undefined): boolean {
  if (!gate) return false;
  if (gate.status === "force_update") return true;
  return gate.status === "maintenance" && gate.reason !== "policy";
}

/** The gate recommends a newer version and the player has not put the notice away. */
export function shouldShowGateBanner(ctx: { gate: GateResult | null; dismissed: { banner: boolean } }): boolean {
  return !!ctx.gate && !isBlockingGate(ctx.gate) && ctx.gate.status === "recommend_update" && !ctx.dismissed.banner;
}
