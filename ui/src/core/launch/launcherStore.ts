// The interface's picture of the game launch: the selected profile, where the launch stands, the
// progress of its step, the game's log and the last failure, from the backend's three launch events.
import * as client from "../ipc/client";
import type { GameSession, LogLine as LogEvent, Progress, StateChange } from "../ipc/client";
import { createStore } from "../store/createStore";
import { useStore, useStoreSelect } from "../store/useStore";
import { type LogLine, LogLines } from "./logLines";

export type Step = "content" | "game" | "java";
export type LaunchUi = "idle" | "verifying" | "checking" | "downloading" | "launching" | "running" | "error" | "ready" | (string & {});

export interface LaunchState {
  selected: string | null;
  ui: LaunchUi;
  step: Step | null;
  progress: number;
  stepStarted: boolean;
  progressLabel: string;
  runningSince: number | null;
  logs: LogLines;
  error: string | null;
}

export const LOG_LIMIT = 5000;
/**
 * Log lines that arrive within this time reach the subscribers together (one notification): ten
 * renders of the log view a second, whatever the game writes.
 */
export const LOG_FLUSH_MS = 100;
export const LAST_PROFILE_KEY = "mc-launcher:last-profile";
export const STEPS = [
  { step: "verifying", label: "계정 확인 중", number: 1 },
  { step: "content", label: "콘텐츠 받는 중", number: 2 },
  { step: "game", label: "게임 파일 받는 중", number: 3 },
  { step: "java", label: "Java 준비 중", number: 4 },
] as const;
export const STEP_COUNT = 4;
const STEP_OF_STATE: Record<string, Step> = { checking: "content", downloading: "game" };

/** What the launch needs of the backend and the account state. */
export interface LaunchIpc {
  launch(profile: string): Promise<unknown>;
  gameSession(): Promise<GameSession | null>;
  onProgress(cb: (p: Progress) => void): Promise<() => void>;
  onLog(cb: (l: LogEvent) => void): Promise<() => void>;
  onStateChanged(cb: (s: StateChange) => void): Promise<() => void>;
  onRelaunchRequested(cb: (r: { profile: string }) => void): Promise<() => void>;
}
export interface LaunchController {
  dispatchLaunchPrecondition(): Promise<{ ok: boolean }>;
}

const initialState = (): LaunchState => ({
  selected: null,
  ui: "idle",
  step: null,
  progress: 0,
  stepStarted: false,
  progressLabel: "",
  runningSince: null,
  logs: LogLines.empty(LOG_LIMIT),
  error: null,
});

export class LauncherStore {
  private readonly store = createStore<LaunchState>(initialState());
  private starting = false;
  private launching = false;
  private relaunchPending = false;
  private launchRun: Promise<void> = Promise.resolve();
  private stateEvents = 0;
  private sessionAsked = false;
  private subscribed = false;
  private destroying = false;
  private subscriptions: Array<Promise<() => void>> = [];
  private pendingLogs: LogLine[] | null = null;
  private logTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly ipc: LaunchIpc,
    private readonly now: () => number = Date.now,
    private readonly storage: Pick<Storage, "setItem"> | null = typeof localStorage === "undefined" ? null : localStorage,
  ) {}

  getState = () => this.store.getState();
  subscribe = (listener: (s: LaunchState) => void) => {
    const off = this.store.subscribe(listener);
    this.startSubscriptions();
    return off;
  };
  private set(partial: Partial<LaunchState>) {
    this.store.setState(partial);
  }

  select = (profile: string) => {
    this.flushLogs();
    try {
      this.storage?.setItem(LAST_PROFILE_KEY, profile);
    } catch {
      // storage is optional
    }
    this.set({
      selected: profile,
      ui: "idle",
      step: null,
      progress: 0,
      stepStarted: false,
      progressLabel: "",
      runningSince: null,
      logs: LogLines.empty(LOG_LIMIT),
      error: null,
    });
  };

  start = async (controller: LaunchController): Promise<void> => {
    if (this.starting || (this.launching && !this.restartable())) return;
    this.starting = true;
    let ok = false;
    try {
      // The game has ended (its state says so) while its launch command is still answering: the start
      // runs once that answer is in, instead of being dropped as a second launch.
      if (this.launching) await this.launchRun;
      this.set({ ui: "verifying", error: null, progressLabel: "", step: null, progress: 0, stepStarted: false });
      ok = (await controller.dispatchLaunchPrecondition()).ok === true;
    } finally {
      this.starting = false;
      if (!ok && this.getState().ui === "verifying") this.set({ ui: "idle", progressLabel: "" });
    }
    if (ok) await this.launchOnly();
  };

  launchOnly = async (): Promise<void> => {
    const profile = this.getState().selected;
    if (!profile || this.launching) {
      // A start whose account check passed but that has nothing to launch goes back to idle.
      if (this.getState().ui === "verifying") this.set({ ui: "idle", progressLabel: "" });
      return;
    }
    this.launching = true;
    this.flushLogs();
    this.set({ ui: "checking", error: null, logs: LogLines.empty(LOG_LIMIT), step: null, progress: 0, stepStarted: false });
    // A failure that comes after the player chose another profile belongs to the one left behind.
    const run = this.ipc.launch(profile).then(
      () => undefined,
      (failure: unknown) => {
        if (this.getState().selected === profile) this.set({ ui: "error", error: textOf(failure) });
      },
    );
    this.launchRun = run.finally(() => {
      this.launching = false;
    });
    await this.launchRun;
  };

  /** Whether the launch state lets a new launch start: no game runs or is being prepared. */
  private restartable() {
    return ["idle", "ready", "error"].includes(this.getState().ui);
  }

  relaunch = async (profile: string, controller: LaunchController): Promise<void> => {
    if (this.relaunchPending || !this.restartable()) return;
    this.relaunchPending = true;
    try {
      await this.launchRun;
    } finally {
      this.relaunchPending = false;
    }
    if (!this.restartable()) return;
    this.select(profile);
    await this.start(controller);
  };

  onProgress = (p: Progress) => {
    const partial: Partial<LaunchState> = {
      step: p.step as Step,
      progress: p.fraction,
      stepStarted: (p.total !== null && p.total !== undefined) || p.fraction >= 1,
      progressLabel: p.label,
    };
    const ui = this.getState().ui;
    if (p.step === "java" && p.fraction >= 1 && ui !== "running" && ui !== "error") partial.ui = "launching";
    this.set(partial);
  };

  // A game can write thousands of lines a second: the lines of one short window go out together.
  onLog = (l: LogEvent) => {
    (this.pendingLogs ??= []).push({ level: l.level, line: l.line });
    this.logTimer ??= setTimeout(this.flushLogs, LOG_FLUSH_MS);
  };

  flushLogs = () => {
    if (this.logTimer !== null) clearTimeout(this.logTimer);
    this.logTimer = null;
    const lines = this.pendingLogs;
    this.pendingLogs = null;
    if (lines) this.set({ logs: this.getState().logs.appendAll(lines) });
  };

  // Lines still waiting are applied, in order, before a state event, a selection or a launch: a line never
  // shows after a later state, and the selection and the launch then empty the log.
  onStateChanged = ({ state, detail }: StateChange) => {
    this.flushLogs();
    this.stateEvents++;
    const current = this.getState();
    if (current.ui === "launching" && (state === "checking" || state === "downloading")) return;
    const partial: Partial<LaunchState> = {
      ui: state,
      runningSince: state === "running" ? (current.ui === "running" ? current.runningSince : this.now()) : null,
    };
    const mapped = STEP_OF_STATE[state];
    if (mapped && mapped !== current.step && !(mapped === "game" && current.step === "java")) {
      Object.assign(partial, { step: mapped, progress: 0, stepStarted: false });
    }
    if (detail) partial.progressLabel = detail;
    this.set(partial);
  };

  private startSubscriptions() {
    if (this.destroying || this.subscribed) return;
    this.subscribed = true;
    this.subscriptions = [
      this.ipc.onProgress(this.onProgress),
      this.ipc.onLog(this.onLog),
      this.ipc.onStateChanged(this.onStateChanged),
    ];
    void this.restoreSession();
  }

  restoreSession = async (): Promise<void> => {
    if (this.sessionAsked) return;
    this.sessionAsked = true;
    await Promise.allSettled(this.subscriptions);
    const seen = this.stateEvents;
    let session: GameSession | null;
    try {
      session = await this.ipc.gameSession();
    } catch {
      return;
    }
    if (!session) return;
    const s = this.getState();
    if (this.stateEvents === seen && s.ui === "idle") {
      this.set({
        selected: session.profile,
        ui: "running",
        step: null,
        progress: 0,
        stepStarted: false,
        progressLabel: "",
        runningSince: session.startedAtMs,
        error: null,
      });
    } else if (s.ui === "running") {
      this.set({ selected: session.profile, runningSince: session.startedAtMs });
    }
  };

  destroy = async (): Promise<void> => {
    if (this.destroying) return;
    this.destroying = true;
    const pending = this.subscriptions;
    this.subscriptions = [];
    const settled = await Promise.allSettled(pending);
    this.subscribed = false;
    for (const s of settled) {
      if (s.status !== "fulfilled") continue;
      try {
        s.value();
      } catch {
        // already gone
      }
    }
    this.destroying = false;
  };

  /** Answers the game's relaunch requests with this controller; the frame binds it once. */
  bindRelaunch = (controller: LaunchController): (() => void) => {
    const offStore = this.subscribe(() => {});
    let off: (() => void) | null = null;
    let removed = false;
    this.ipc
      .onRelaunchRequested(({ profile }) => void this.relaunch(profile, controller).catch(() => {}))
      .then((u) => (removed ? u() : (off = u)), () => {});
    return () => {
      removed = true;
      offStore();
      off?.();
    };
  };
}

function textOf(e: unknown): string {
  return typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
}

export const launcherStore = new LauncherStore(client);

export function useLauncher(): LaunchState {
  return useStore(launcherStore);
}

/** A part of the launch state; the caller renders again only when that part changes. */
export function useLauncherSelect<T>(select: (state: LaunchState) => T): T {
  return useStoreSelect(launcherStore, select);
}

/** The launch state without its log, which changes many times a second while a game writes. */
export type LaunchStatus = Omit<LaunchState, "logs">;
export const withoutLogs = ({ logs: _logs, ...status }: LaunchState): LaunchStatus => status;
