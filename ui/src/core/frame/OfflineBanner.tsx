import { useOnline } from "./useOnline";

export function OfflineBanner() {
  if (useOnline()) return null;
  return (
    <div className="lcr-offline-banner" role="status" aria-live="polite">
      인터넷 연결이 끊긴 것 같아요 — 일부 정보가 표시되지 않을 수 있습니다.
    </div>
  );
}
