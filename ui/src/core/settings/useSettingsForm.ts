import { useCallback, useEffect, useRef, useState } from "react";
import { setSettings } from "../ipc/client";
import type { LauncherSettings, SaveStatus } from "./settingsRules";
import { SettingsSaver } from "./settingsSaver";

/**
 * The form's record and its edit function. Edits merge into the record; the record is written 600 ms after
 * the last edit, and at once when the form goes away or the page is hidden (the window closing).
 */
export function useSettingsForm(
  initial: LauncherSettings,
  onSaveStatus: (status: SaveStatus) => void,
  save: (settings: LauncherSettings) => Promise<unknown> = setSettings,
): [LauncherSettings, (patch: Partial<LauncherSettings>) => void] {
  const [record, setRecord] = useState(initial);
  const latest = useRef(initial);
  const status = useRef(onSaveStatus);
  status.current = onSaveStatus;
  const saver = useRef<SettingsSaver | null>(null);
  if (!saver.current) saver.current = new SettingsSaver(initial, { save, onStatus: (s) => status.current(s) });

  useEffect(() => {
    const s = saver.current!;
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
