// What the Play page shows, from the account state, the version gate and the launch store: one play row
// (the first whose condition holds, in the order below) and the view of that row.
import type { Identity } from "../auth/controller";
import { STEPS, STEP_COUNT, type Step } from "../launch/launcherStore";
import { toErrorText } from "../text/errorText";

export const LAUNCH_FALLBACK = "게임을 실행하지 못했습니다.";
export const ACCOUNT_FALLBACK = "계정 확인을 마치지 못했습니다.";

export interface GateAnswer {
  status: string;
  reason?: unknown;
  message?: unknown;
  latest?: unknown;
}

export interface PlayInput {
  authKind: string;
  identity: Identity | null;
  authError: string | null;
  gate: GateAnswer | null;
  ui: string;
  step: Step | null;
  fraction: number;
  stepStarted: boolean;
  runningSince: number | null;
  error: string | null;
  stateDetail: string;
  profileReady: boolean;
}

export type PlayRow =
  | { row: "maintenance_closed" }
  | { row: "force_update" }
  | { row: "login_pending" }
  | { row: "running"; since: number | null }
  | { row: "launching" }
  | { row: "transfer"; step: Step; percent: number | null }
  | { row: "verifying" }
  | { row: "play_error"; text: string | null; fallback: string }
  | { row: "maintenance_policy"; message: string | null }
  | { row: "need_ms"; pending: boolean }
  | { row: "pair_mismatch" }
  | { row: "whitelist_pending" }
  | { row: "recommend_update" }
  | { row: "ready" };

export type Tone = "ok" | "info" | "warn" | "danger" | "default";
export type StageChip = { label: string; tone: Tone };
export type MsStep = { label: string; tone: Tone };

export type CtaMain =
  | { kind: "fullscreen" }
  | { kind: "start"; disabled: boolean }
  | { kind: "progress"; label: string; percent: number | null; step: number; steps: number }
  | { kind: "running"; since: number | null }
  | { kind: "error"; message: string }
  | { kind: "maintenance"; message: string | null }
  | { kind: "ms_login"; pending: boolean; steps: MsStep[] }
  | { kind: "resolve_mismatch" };

export interface PlayView {
  row: PlayRow["row"];
  main: CtaMain;
  stageChips: StageChip[];
  aside: "none" | "log" | "more";
  dimStage: boolean;
}

/** The percent of a counted step: 100 × fraction within 0..1, halves rounded up. */
export function progressPercent(fraction: number): number {
  const f = Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
  return Math.floor(f * 100 + 0.5);
}

const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);

/** The play row: the first of the sixteen conditions that holds. */
export function selectPlayRow(i: PlayInput): PlayRow {
  const gate = i.gate;
  if (gate?.status === "maintenance" && gate.reason === "closed") return { row: "maintenance_closed" };
  if (gate?.status === "force_update") return { row: "force_update" };
  if (!i.identity || i.authKind === "loading" || i.authKind === "anon" || i.authKind === "discord_pending") {
    return { row: "login_pending" };
  }
  if (i.ui === "running") return { row: "running", since: i.runningSince };
  if (i.ui === "launching") return { row: "launching" };
  if (i.ui === "checking" || i.ui === "downloading") {
    return { row: "transfer", step: i.step ?? "content", percent: i.stepStarted ? progressPercent(i.fraction) : null };
  }
  if (i.ui === "verifying") return { row: "verifying" };
  if (i.ui === "error" || i.error) return { row: "play_error", text: i.error || i.stateDetail || null, fallback: LAUNCH_FALLBACK };
  if (i.authError) return { row: "play_error", text: i.authError, fallback: ACCOUNT_FALLBACK };
  if (gate?.status === "maintenance") return { row: "maintenance_policy", message: textOrNull(gate.message) };
  if (i.authKind === "ms_pending") return { row: "need_ms", pending: true };
  if (i.identity.mismatchKind === "pair_mismatch") return { row: "pair_mismatch" };
  if (i.identity.mismatchKind === "no_link" || !i.identity.mcUuid) return { row: "need_ms", pending: false };
  if (i.identity.whitelisted === false) return { row: "whitelist_pending" };
  if (gate?.status === "recommend_update") return { row: "recommend_update" };
  return { row: "ready" };
}

const stepOf = (step: Step | "verifying") => STEPS.find((s) => s.step === step)!;
const MS_STEPS: MsStep[] = [
  { label: "Discord", tone: "ok" },
  { label: "Microsoft", tone: "info" },
  { label: "입장", tone: "default" },
];

/** The Play page's view: the call to action, the stage chips, the side element and the stage's dimming. */
export function derivePlayView(input: PlayInput): PlayView {
  const r = selectPlayRow(input);
  const view = (main: CtaMain, aside: PlayView["aside"] = "none", stageChips: StageChip[] = [], dimStage = false): PlayView => ({
    row: r.row,
    main,
    stageChips,
    aside,
    dimStage,
  });
  const start = { kind: "start", disabled: !input.profileReady } as const;
  switch (r.row) {
    case "maintenance_closed":
    case "force_update":
    case "login_pending":
      return view({ kind: "fullscreen" });
    case "running":
      return view({ kind: "running", since: r.since }, "log");
    case "launching":
      return view({ kind: "progress", label: "실행 준비", percent: 100, step: 4, steps: STEP_COUNT });
    case "transfer": {
      const s = stepOf(r.step);
      return view({ kind: "progress", label: s.label, percent: r.percent, step: s.number, steps: STEP_COUNT });
    }
    case "verifying":
      return view({ kind: "progress", label: stepOf("verifying").label, percent: null, step: 1, steps: STEP_COUNT });
    case "play_error":
      return view({ kind: "error", message: toErrorText(r.text ?? "", r.fallback).message }, "log");
    case "maintenance_policy":
      return view({ kind: "maintenance", message: r.message }, "none", [{ label: "점검 중", tone: "warn" }], true);
    case "need_ms":
      return view({ kind: "ms_login", pending: r.pending, steps: MS_STEPS });
    case "pair_mismatch":
      return view({ kind: "resolve_mismatch" }, "none", [{ label: "계정 불일치", tone: "warn" }]);
    case "whitelist_pending":
      return view(start, "more", [{ label: "승인 대기", tone: "warn" }]);
    case "recommend_update":
    case "ready":
      return view(start, "more");
  }
}
