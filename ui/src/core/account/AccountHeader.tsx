import { Avatar } from "../primitives/Avatar";
import { Badge } from "../primitives/Badge";
import type { ViewerState } from "../viewer/viewerStore";
import { accountStats, equippedTitle, viewerHandle, viewerName } from "./accountRules";

/** The member: avatar, name, handle and title, and the level and points. */
export function AccountHeader({ viewer, onRetry }: { viewer: ViewerState; onRetry: () => void }) {
  const { display } = viewer;
  const name = viewerName(display);
  const handle = viewerHandle(display);
  const title = equippedTitle(display);
  const stats = accountStats(viewer.wallet);
  return (
    <section className="lcr-account-head" aria-label="내 계정">
      <Avatar source={display} name={name ?? "?"} size={128} className="lcr-account-avatar" />
      <div className="lcr-account-who">
        {name !== null ? (
          <>
            <h1 className="lcr-account-name">{name}</h1>
            {(handle || title) && (
              <div className="lcr-account-sub lcr-row">
                {handle && <span>{handle}</span>}
                {title && <Badge>{title}</Badge>}
              </div>
            )}
          </>
        ) : viewer.firstLoadFailed ? (
          <button type="button" className="lcr-account-retry" onClick={onRetry}>
            다시 시도
          </button>
        ) : (
          <span className="lcr-muted" aria-busy="true">
            …
          </span>
        )}
      </div>
      <div className="lcr-account-stats">
        {stats.level !== null && (
          <div className="lcr-account-stat">
            <span className="lcr-account-stat-value lcr-num">{stats.level}</span>
            <span className="lcr-account-stat-label">레벨</span>
          </div>
        )}
        <div className="lcr-account-stat">
          <span className="lcr-account-stat-value lcr-num">{stats.points}</span>
          <span className="lcr-account-stat-label">포인트</span>
        </div>
      </div>
    </section>
  );
}
