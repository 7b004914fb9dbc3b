import { openExternal } from "../ipc/client";
import { Badge } from "../primitives/Badge";
import { Button } from "../primitives/Button";
import { DOWNLOAD_PAGE_URL } from "../update/gate";
import { useAppVersion } from "../update/useAppVersion";
import { SettingsRow, SettingsSection } from "./SettingsRow";
import { type AppUpdateView, type GateView, versionRow } from "./settingsRules";

export function LauncherSection({ appUpdate, gate }: { appUpdate: AppUpdateView; gate: GateView }) {
  const version = useAppVersion();
  const row = versionRow(appUpdate.state, appUpdate.checking, gate, appUpdate.checkFailed);
  const act = () => {
    if (row.button.action === "install") void appUpdate.install();
    else if (row.button.action === "download") void openExternal(DOWNLOAD_PAGE_URL).catch(() => {});
    else appUpdate.recheck();
  };
  return (
    <SettingsSection id="settings-launcher" label="런처">
      <SettingsRow
        label="버전"
        actions={
          <Button size="sm" disabled={row.button.disabled} onClick={act}>
            {row.button.label}
          </Button>
        }
      >
        <span className="lcr-settings-version">
          <span className="lcr-settings-version-num">{version ?? "—"}</span>
          <Badge variant={row.badge.variant}>{row.badge.text}</Badge>
        </span>
      </SettingsRow>
    </SettingsSection>
  );
}
