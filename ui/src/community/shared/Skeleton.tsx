import type { CSSProperties } from "react";
import { joinClasses } from "../../core/primitives/joinClasses";

export interface SkeletonProps {
  height?: number;
  width?: number | string;
  radius?: number;
  style?: CSSProperties;
  className?: string;
}

/** A grey placeholder bar shown while content loads. */
export function Skeleton({ height = 16, width = "100%", radius = 8, style, className }: SkeletonProps) {
  return (
    <div
      className={joinClasses("lcr-skeleton", className)}
      aria-hidden="true"
      style={{ height, width, borderRadius: radius, ...style }}
    />
  );
}

/** Placeholder cards in the shape of a goods grid. */
export function SkeletonGrid({ count = 6 }: { count?: number }) {
  return (
    <div className="lcr-skeleton-grid" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="lcr-skeleton-card">
          <Skeleton height={96} radius={10} />
          <Skeleton height={14} width="70%" />
          <Skeleton height={12} width="45%" />
        </div>
      ))}
    </div>
  );
}
