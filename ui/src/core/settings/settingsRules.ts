// The settings page's fixed values and the rules its rows follow, apart from the components.

/** The launcher settings as `get_settings` answers them and `set_settings` takes them (in this order). */
export interface LauncherSettings {
  ramMb: number;
  javaPath: string | null;
  gameDir: string | null;
  /** Not shown; written back as it was read. */
  language: string;
  autoJoinServer: boolean;
}

export const RAM_MIN_MB = 1024;
export const RAM_MAX_MB = 16384;
export const RAM_STEP_MB = 512;
export const RAM_RECOMMENDED_MB = [4096, 8192] as const;
export const RAM_TICKS_MB = [1024, 4096, 8192, 16384] as const;
/** A change is written this long after the last edit. */
export const AUTOSAVE_DELAY_MS = 600;

export const SETTINGS_SECTIONS = [
  { id: "settings-game", label: "게임" },
  { id: "settings-paths", label: "경로" },
  { id: "settings-launcher", label: "런처" },
  { id: "settings-help", label: "문제 해결" },
] as const;
export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number]["id"];

export const LOAD_ERROR_MESSAGE = "설정을 불러오지 못했습니다.";

/** Megabytes as gigabytes: a whole number when it is one, else one decimal (1,536 → "1.5"). */
export function formatGb(mb: number): string {
  const gb = mb / 1024;
  return Number.isInteger(gb) ? String(gb) : gb.toFixed(1);
}

/** Where a memory value sits on the slider's track, in per cent. */
export const ramPercent = (mb: number) => ((mb - RAM_MIN_MB) / (RAM_MAX_MB - RAM_MIN_MB)) * 100;

export const ramHint = () => `권장 ${formatGb(RAM_RECOMMENDED_MB[0])} – ${formatGb(RAM_RECOMMENDED_MB[1])} GB`;
export const ramText = (mb: number) => `${formatGb(mb)} GB`;

/** A path field's text as stored: blanks at the ends removed, nothing left meaning automatic or default. */
export function pathValue(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}

export type SaveStatus =
  | { state: "idle"; retry: null }
  | { state: "saving"; retry: null }
  | { state: "saved"; retry: null }
  | { state: "error"; retry: (() => void) | null };

export const IDLE_STATUS: SaveStatus = { state: "idle", retry: null };

export const SAVE_BADGES = {
  saving: { text: "저장 중", variant: "info" },
  saved: { text: "저장됨", variant: "ok" },
  error: { text: "저장 실패", variant: "danger" },
} as const;

/** The updater as the settings page reads it (the answer of the frame's update hook). */
export interface AppUpdateView {
  state: { phase: string; version?: string };
  checking: boolean;
  /** The last update check failed or was refused. */
  checkFailed?: boolean;
  recheck: () => void;
  install: () => void;
}
/** The version gate's answer, tagged by its status. */
export type GateView = { status: string; latest?: unknown } | null;

export type VersionAction = "install" | "download" | "recheck";

/** The version row's badge and button, from the updater's phase and the gate's answer. */
export function versionRow(
  update: AppUpdateView["state"],
  checking: boolean,
  gate: GateView,
  checkFailed = false,
): {
  badge: { text: string; variant: "info" | "ok" | "default" };
  button: { action: VersionAction; label: string; disabled: boolean };
} {
  const recommended = gate?.status === "recommend_update" ? String(gate.latest ?? "") : null;
  const newer = update.phase === "available" ? (update.version ?? "") : recommended;
  // Only a check that answered can say the version is the newest; a failed one says so instead.
  const badge =
    newer !== null
      ? { text: `새 버전 ${newer}`, variant: "info" as const }
      : checkFailed
        ? { text: "확인 실패", variant: "default" as const }
        : { text: "최신", variant: "ok" as const };
  if (update.phase === "available") return { badge, button: { action: "install", label: "업데이트", disabled: false } };
  if (recommended !== null) return { badge, button: { action: "download", label: "다운로드", disabled: false } };
  return {
    badge,
    button: { action: "recheck", label: checking ? "확인 중" : "업데이트 확인", disabled: checking },
  };
}
