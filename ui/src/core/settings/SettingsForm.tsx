import { GameSection } from "./GameSection";
import { HelpSection } from "./HelpSection";
import { LauncherSection } from "./LauncherSection";
import { PathsSection } from "./PathsSection";
import type { AppUpdateView, GateView, LauncherSettings, SaveStatus } from "./settingsRules";
import { useSettingsForm } from "./useSettingsForm";

export interface SettingsFormProps {
  initial: LauncherSettings;
  onSaveStatus: (status: SaveStatus) => void;
  appUpdate: AppUpdateView;
  gate: GateView;
  onOpenLog: () => void;
}

/** The sections of the settings page, over one record that writes itself. */
export function SettingsForm({ initial, onSaveStatus, appUpdate, gate, onOpenLog }: SettingsFormProps) {
  const [record, edit] = useSettingsForm(initial, onSaveStatus);
  return (
    <div className="lcr-settings-sections">
      <GameSection record={record} edit={edit} />
      <PathsSection record={record} edit={edit} />
      <LauncherSection appUpdate={appUpdate} gate={gate} />
      <HelpSection onOpenLog={onOpenLog} />
    </div>
  );
}
