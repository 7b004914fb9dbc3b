import { useCallback, useEffect, useRef, useState } from "react";
import { setSettings } from "../ipc/client";
import type { LauncherSettings, SaveStatus } from "./settingsRules";
import { SettingsSaver, unsavedSettings } from "./settingsSaver";

/**
 * The form's record and its edit function. Edits merge into the record; the record is written 600 ms after
 * the last edit, and at once when the form goes away or the page is hidden (the window closing). An edit
 * whose write failed after an earlier form had gone is taken up again, shown as not saved.
 */
export function useSettingsForm(
  initial: LauncherSettings,
  onSaveStatus: (status: SaveStatus) => void,
  save: (settings: LauncherSettings) => Promise<unknown> = setSettings,
): [LauncherSettings, (patch: Partial<LauncherSettings>) => void] {
  const [failed] = useState(() => {
    const kept = unsavedSettings();
    return kept && JSON.stringify(kept) !== JSON.stringify(initial) ? kept : null;
  });
  const [record, setRecord] = useState(failed ?? initial);
  const latest = useRef(failed ?? initial);
  const status = useRef(onSaveStatus);
  status.current = onSaveStatus;
  const saver = useRef<SettingsSaver | null>(null);
  if (!saver.current) saver.current = new SettingsSaver(initial, { save, onStatus: (s) => status.current(s) });

  useEffect(() => {
    const s = saver.current!;
    if (failed) s.restoreFailed(failed);
    const flush = () => s.flush();
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      flush();
    };
  }, []);

  const edit = useCallback((patch: Partial<LauncherSettings>) => {
    const next = { ...latest.current, ...patch };
    latest.current = next;
    setRecord(next);
    saver.current!.change(next);
  }, []);
  return [record, edit];
}
