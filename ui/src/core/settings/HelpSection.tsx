import { openLauncherFolder } from "../ipc/client";
import { useLauncher } from "../launch/launcherStore";
import { Button } from "../primitives/Button";
import { SettingsRow, SettingsSection } from "./SettingsRow";

export function HelpSection({ onOpenLog }: { onOpenLog: () => void }) {
  const { selected } = useLauncher();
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
