import { joinClasses } from "../primitives/joinClasses";
import { MemorySlider } from "./MemorySlider";
import { SettingsRow, SettingsSection } from "./SettingsRow";
import type { LauncherSettings } from "./settingsRules";

export function GameSection({ record, edit }: { record: LauncherSettings; edit: (patch: Partial<LauncherSettings>) => void }) {
  return (
    <SettingsSection id="settings-game" label="게임">
      <MemorySlider value={record.ramMb} onChange={(ramMb) => edit({ ramMb })} />
      <SettingsRow
        label="서버 자동 접속"
        actions={
          <button
            type="button"
            role="switch"
            aria-checked={record.autoJoinServer}
            aria-label="서버 자동 접속"
            className={joinClasses("lcr-switch", record.autoJoinServer && "lcr-switch--on")}
            onClick={() => edit({ autoJoinServer: !record.autoJoinServer })}
          >
            <span className="lcr-switch-knob" />
          </button>
        }
      />
    </SettingsSection>
  );
}
