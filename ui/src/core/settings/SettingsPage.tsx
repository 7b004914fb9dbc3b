import { useCallback, useState } from "react";
import { getSettings } from "../ipc/client";
import { Badge } from "../primitives/Badge";
import { Button } from "../primitives/Button";
import { joinClasses } from "../primitives/joinClasses";
import { ResourceFrame } from "../primitives/ResourceFrame";
import { useResource } from "../primitives/useResource";
import { SettingsForm } from "./SettingsForm";
import {
  type AppUpdateView,
  type GateView,
  IDLE_STATUS,
  LOAD_ERROR_MESSAGE,
  type LauncherSettings,
  SAVE_BADGES,
  SETTINGS_SECTIONS,
  type SaveStatus,
} from "./settingsRules";
import { settingsWritten } from "./settingsSaver";

// The settings as the disk holds them once this page's last writes have ended.
const loadSettings = () => settingsWritten().then(() => getSettings() as Promise<LauncherSettings>);

function SaveStatusLine({ status }: { status: SaveStatus }) {
  if (status.state === "idle") return <div className="lcr-settings-status" role="status" />;
  const badge = SAVE_BADGES[status.state];
  return (
    <div className="lcr-settings-status lcr-row" role="status">
      <Badge variant={badge.variant}>{badge.text}</Badge>
      {status.state === "error" && status.retry && (
        <Button variant="ghost" size="sm" onClick={status.retry}>
          다시 시도
        </Button>
      )}
    </div>
  );
}

/**
 * The launcher settings: memory, joining the server, the Java program and the game folder, the version with
 * its update action, and the ways to the launch log. There is no save button: edits write themselves.
 */
export function SettingsPage({ appUpdate, gate, onOpenLog }: { appUpdate: AppUpdateView; gate: GateView; onOpenLog: () => void }) {
  const settings = useResource(loadSettings);
  const [status, setStatus] = useState<SaveStatus>(IDLE_STATUS);
  const [current, setCurrent] = useState<string>(SETTINGS_SECTIONS[0].id);
  const onSaveStatus = useCallback((s: SaveStatus) => setStatus(s), []);
  const go = (id: string) => {
    setCurrent(id);
    document.getElementById(id)?.scrollIntoView({ behavior: "smooth", block: "start" });
  };
  return (
    <div className="lcr-settings">
      <nav className="lcr-settings-nav" aria-label="설정 분류">
        <h1 className="lcr-settings-title">설정</h1>
        {SETTINGS_SECTIONS.map((s) => (
          <button
            key={s.id}
            type="button"
            className={joinClasses("lcr-settings-nav-item", current === s.id && "lcr-settings-nav-item--active")}
            aria-current={current === s.id ? "true" : undefined}
            onClick={() => go(s.id)}
          >
            {s.label}
          </button>
        ))}
      </nav>
      <div className="lcr-settings-body">
        <SaveStatusLine status={status} />
        <ResourceFrame
          phase={settings.phase}
          error={settings.error}
          onRetry={settings.reload}
          errorMessage={LOAD_ERROR_MESSAGE}
        >
          {settings.data && (
            <SettingsForm
              key={JSON.stringify(settings.data)}
              initial={settings.data}
              onSaveStatus={onSaveStatus}
              appUpdate={appUpdate}
              gate={gate}
              onOpenLog={onOpenLog}
            />
          )}
        </ResourceFrame>
      </div>
    </div>
  );
}
