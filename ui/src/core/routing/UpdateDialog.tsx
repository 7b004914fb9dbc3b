import { openExternal } from "../ipc/client";
import { Button } from "../primitives/Button";
import { Dialog } from "../primitives/Dialog";
import { DOWNLOAD_PAGE_URL } from "../update/gate";
import type { AppUpdate } from "../update/useAppUpdate";
import { UpdateProgress } from "./UpdateProgress";

/** The installation of an update, its end and its failure, over whatever is shown. */
export function UpdateDialog({ update }: { update: AppUpdate }) {
  const { state } = update;
  if (state.phase === "idle" || state.phase === "available") return null;
  const failed = state.phase === "error";
  return (
    <Dialog
      onClose={failed ? update.dismiss : undefined}
      dismissOnOverlayClick={failed}
      labelledBy="lcr-update-title"
      dialogClassName="lcr-col lcr-gap-16"
    >
      {state.phase === "downloading" && (
        <>
          <h2 id="lcr-update-title" className="lcr-dialog-title">
            업데이트 설치 중
          </h2>
          <p className="lcr-update-meta">새 버전 {state.version}</p>
          <UpdateProgress downloaded={state.downloaded} total={state.total} />
        </>
      )}
      {state.phase === "ready" && (
        <>
          <h2 id="lcr-update-title" className="lcr-dialog-title">
            설치 완료
          </h2>
          <p className="lcr-update-meta" role="status">
            {state.version} · 다시 시작 중
          </p>
        </>
      )}
      {state.phase === "error" && (
        <>
          <h2 id="lcr-update-title" className="lcr-dialog-title">
            업데이트 실패
          </h2>
          <p className="lcr-update-error">{state.message}</p>
          <div className="lcr-dialog-actions">
            <Button variant="ghost" onClick={update.dismiss}>
              닫기
            </Button>
            <Button variant="primary" onClick={() => void openExternal(DOWNLOAD_PAGE_URL).catch(() => {})}>
              직접 다운로드
            </Button>
          </div>
        </>
      )}
    </Dialog>
  );
}
