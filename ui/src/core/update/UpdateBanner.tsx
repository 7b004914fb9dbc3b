import { openExternal } from "../ipc/client";
import type { FrameContext } from "../routing/dialogKind";
import { DOWNLOAD_PAGE_URL, isBlockingGate, shouldShowGateBanner } from "./gate";
import type { AppUpdate } from "./useAppUpdate";

export interface UpdateBannerProps {
  context: FrameContext;
  appUpdate: AppUpdate;
  onDismiss: () => void;
}

/** The notice line under the top bar: the updater's new version first, else the gate's recommended one. */
export function UpdateBanner({ context, appUpdate, onDismiss }: UpdateBannerProps) {
  const { state } = appUpdate;
  let announced: { version: string; fromUpdater: boolean } | null = null;
  if (state.phase === "available" && !context.dismissed.banner && !isBlockingGate(context.gate)) {
    announced = { version: state.version, fromUpdater: true };
  } else if (shouldShowGateBanner(context) && context.gate?.status === "recommend_update") {
    announced = { version: context.gate.latest, fromUpdater: false };
  }
  if (!announced) return null;
  const update = announced.fromUpdater
    ? () => void appUpdate.install()
    : () => void openExternal(DOWNLOAD_PAGE_URL).catch(() => {});
  return (
    <div className="lcr-update-line" role="status">
      <span className="lcr-update-line-dot" aria-hidden="true" />
      <span>새 버전 {announced.version}</span>
      <span className="lcr-grow" />
      <button type="button" className="lcr-update-line-btn" onClick={update}>
        업데이트
      </button>
      <button type="button" className="lcr-update-line-later" onClick={onDismiss}>
        나중에
      </button>
    </div>
  );
}
