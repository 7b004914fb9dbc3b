import { progressPercent, progressText } from "./updateSizes";

/** The download's bar and sizes; a moving bar while the length is unknown. */
export function UpdateProgress({ downloaded, total }: { downloaded: number; total?: number }) {
  const pct = progressPercent(downloaded, total);
  return (
    <div className="lcr-update-progress" role="status" aria-live="polite">
      <div className="lcr-update-progress-track">
        {pct === null ? (
          <div className="lcr-update-progress-bar lcr-update-progress-bar--indeterminate" />
        ) : (
          <div className="lcr-update-progress-bar" style={{ width: `${pct}%` }} />
        )}
      </div>
      <span className="lcr-update-meta lcr-update-meta--small lcr-num">{progressText(downloaded, total)}</span>
    </div>
  );
}
