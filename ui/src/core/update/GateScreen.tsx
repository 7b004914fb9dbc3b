import { openExternal } from "../ipc/client";
import { Button } from "../primitives/Button";
import { Mascot } from "../primitives/Mascot";
import { DOWNLOAD_PAGE_URL, type GateResult } from "./gate";
import type { AppUpdate } from "./useAppUpdate";
import { useAppVersion } from "./useAppVersion";

const openDownloadPage = () => void openExternal(DOWNLOAD_PAGE_URL).catch(() => {});

export interface GateScreenProps {
  result: GateResult;
  appUpdate: AppUpdate;
  onRecheck: () => void;
}

/** The full window while an update is forced or the service is closed for maintenance. */
export function GateScreen({ result, appUpdate, onRecheck }: GateScreenProps) {
  const version = useAppVersion();
  const available = appUpdate.state.phase === "available";
  return (
    <div className="lcr-gate">
      <header className="lcr-topbar">
        <span className="lcr-topbar-logo">Quorvane</span>
      </header>
      <main className="lcr-gate-main">
        <div className="lcr-gate-card">
          {result.status === "force_update" && (
            <>
              <Mascot mood="thinking" size="md" />
              <h1 className="lcr-gate-title">업데이트 필요</h1>
              <p className="lcr-gate-versions">
                {version !== null && (
                  <>
                    <span className="lcr-gate-version-old">{version}</span>
                    <span aria-hidden="true">→</span>
                  </>
                )}
                <span>{result.latest}</span>
              </p>
              <Button variant="primary" onClick={available ? () => void appUpdate.install() : openDownloadPage}>
                업데이트
              </Button>
              {available && (
                <button type="button" className="lcr-gate-link" onClick={openDownloadPage}>
                  다운로드 페이지
                </button>
              )}
            </>
          )}
          {result.status === "maintenance" && (
            <>
              <Mascot mood="sleepy" size="md" />
              <h1 className="lcr-gate-title">점검 중</h1>
              {result.message && <p className="lcr-gate-message">{result.message}</p>}
              <Button onClick={onRecheck}>다시 확인</Button>
            </>
          )}
        </div>
      </main>
    </div>
  );
}
