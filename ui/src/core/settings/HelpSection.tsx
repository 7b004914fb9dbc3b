import { openLauncherFolder } from "../ipc/client";
import { useLauncherSelect } from "../launch/launcherStore";
import { Button } from "../primitives/Button";
import { SettingsRow, SettingsSection } from "./SettingsRow";

export function HelpSection({ onOpenLog }: { onOpenLog: () => void }) {
  // The selection alone: the game's log lines, which change the launch state many times a second, do not
  // draw this section again.
  const selected = useLauncherSelect((s) => s.selected);
  return (
    <SettingsSection id="settings-help" label="문제 해결">
      <SettingsRow
        label="실행 로그"
        actions={
          <Button size="sm" onClick={onOpenLog}>
            보기
          </Button>
        }
      />
      <SettingsRow
        label="로그 폴더"
        actions={
          <Button
            size="sm"
            disabled={!selected}
            onClick={() => selected && void openLauncherFolder(selected, "logs").catch(() => {})}
          >
            열기
          </Button>
        }
      />
    </SettingsSection>
  );
}
