import { useState } from "react";
import { openLauncherFolder } from "../ipc/client";
import { useLauncherSelect } from "../launch/launcherStore";
import { Button } from "../primitives/Button";
import { PathField } from "./PathField";
import { SettingsRow, SettingsSection } from "./SettingsRow";
import type { LauncherSettings } from "./settingsRules";

export function PathsSection({ record, edit }: { record: LauncherSettings; edit: (patch: Partial<LauncherSettings>) => void }) {
  // The selection alone: the game's log lines, which change the launch state many times a second, do not
  // draw this section again.
  const selected = useLauncherSelect((s) => s.selected);
  const [customJava, setCustomJava] = useState(record.javaPath !== null);
  const [javaOpened, setJavaOpened] = useState(false);
  const [editingDir, setEditingDir] = useState(false);
  return (
    <SettingsSection id="settings-paths" label="경로">
      <SettingsRow
        label="Java"
        actions={
          customJava ? (
            <Button
              size="sm"
              onClick={() => {
                setCustomJava(false);
                edit({ javaPath: null });
              }}
            >
              자동
            </Button>
          ) : (
            <Button
              size="sm"
              onClick={() => {
                setCustomJava(true);
                setJavaOpened(true);
              }}
            >
              변경
            </Button>
          )
        }
      >
        {customJava ? (
          <PathField
            value={record.javaPath}
            onChange={(javaPath) => edit({ javaPath })}
            placeholder="java.exe 경로"
            label="Java 경로"
            autoFocus={javaOpened}
          />
        ) : (
          <span className="lcr-muted">자동</span>
        )}
      </SettingsRow>
      <SettingsRow
        label="게임 폴더"
        actions={
          <>
            <Button
              size="sm"
              variant="ghost"
              disabled={!selected}
              onClick={() => selected && void openLauncherFolder(selected, "game").catch(() => {})}
            >
              열기
            </Button>
            <Button size="sm" onClick={() => setEditingDir(!editingDir)}>
              {editingDir ? "완료" : "변경"}
            </Button>
          </>
        }
      >
        {editingDir ? (
          <PathField value={record.gameDir} onChange={(gameDir) => edit({ gameDir })} placeholder="기본 위치" label="게임 폴더" autoFocus />
        ) : record.gameDir !== null ? (
          <span className="lcr-settings-path" title={record.gameDir}>
            <bdi>{record.gameDir}</bdi>
          </span>
        ) : (
          <span className="lcr-muted">기본 위치</span>
        )}
      </SettingsRow>
    </SettingsSection>
  );
}
