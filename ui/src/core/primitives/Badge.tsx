import type { ReactNode } from "react";

export type BadgeVariant = "default" | "ok" | "info" | "warn" | "danger";

export function Badge({ variant = "default", children }: { variant?: BadgeVariant; children?: ReactNode }) {
  return <span className={variant === "default" ? "badge" : `badge badge--${variant}`}>{children}</span>;
}
