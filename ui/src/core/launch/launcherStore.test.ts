// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Progress, StateChange } from "../ipc/client";
import { deferred, deferredAdapter, flush } from "../testing/deferred";
import { LAST_PROFILE_KEY, LOG_FLUSH_MS, type LaunchIpc, LauncherStore } from "./launcherStore";
import { LogLines } from "./logLines";

let fake: ReturnType<typeof deferredAdapter<"launch" | "gameSession">>;
let handlers: { progress?: (p: Progress) => void; log?: (l: { level: string; line: string }) => void; state?: (s: StateChange) => void; relaunch?: (r: { profile: string }) => void };
let storage: Map<string, string>;
let now: number;
let store: LauncherStore;
let precondition: ReturnType<typeof vi.fn>;
const controller = () => ({ dispatchLaunchPrecondition: precondition });

beforeEach(() => {
  fake = deferredAdapter(["launch", "gameSession"] as const);
  handlers = {};
  storage = new Map();
  now = 1_000;
  const ipc: LaunchIpc = {
    launch: fake.adapter.launch as LaunchIpc["launch"],
    gameSession: fake.adapter.gameSession as LaunchIpc["gameSession"],
    onProgress: async (cb) => ((handlers.progress = cb), () => {}),
    onLog: async (cb) => ((handlers.log = cb), () => {}),
    onStateChanged: async (cb) => ((handlers.state = cb), () => {}),
    onRelaunchRequested: async (cb) => ((handlers.relaunch = cb), () => {}),
  };
  store = new LauncherStore(ipc, () => now, { setItem: (k, v) => void storage.set(k, v) });
  precondition = vi.fn().mockResolvedValue({ ok: true });
});

/** Subscribes (which starts the event subscriptions) and answers the start-up session question. */
async function open(session: unknown = null) {
  store.subscribe(() => {});
  await flush();
  fake.last("gameSession").resolve(session);
  await flush();
}
const progress = (step: string, fraction: number, total: number | null = 100, label = "") =>
  handlers.progress!({ profile: "main", step, fraction, done: 0, total: total as number, label });
const state = (s: string, detail: string | null = null) => handlers.state!({ state: s, detail });
const pick = () => {
  const { ui, step, progress: p, stepStarted, progressLabel } = store.getState();
  return { ui, step, progress: p, stepStarted, progressLabel };
};

describe("a launch", () => {
  it("runs from verifying to running and back to idle when the game ends", async () => {
    await open();
    store.select("main");
    expect(storage.get(LAST_PROFILE_KEY)).toBe("main");
    const run = store.start(controller());
    expect(store.getState().ui).toBe("verifying");
    await flush();
    expect(store.getState().ui).toBe("checking");
    expect(fake.last("launch").args).toEqual(["main"]);
    state("checking");
    progress("content", 0.5, 10, "콘텐츠 3/6");
    expect(pick()).toEqual({ ui: "checking", step: "content", progress: 0.5, stepStarted: true, progressLabel: "콘텐츠 3/6" });
    state("downloading");
    expect(pick()).toMatchObject({ ui: "downloading", step: "game", progress: 0, stepStarted: false });
    progress("game", 0.2, null);
    expect(store.getState().stepStarted).toBe(false);
    progress("java", 1, null, "Java 준비 완료");
    expect(pick()).toMatchObject({ ui: "launching", step: "java", stepStarted: true });
    state("downloading"); // late events of the steps before are ignored while launching
    state("checking");
    expect(store.getState().ui).toBe("launching");
    now = 5_000;
    state("running");
    expect(store.getState()).toMatchObject({ ui: "running", runningSince: 5_000 });
    now = 9_000;
    state("running", "");
    expect(store.getState()).toMatchObject({ runningSince: 5_000, progressLabel: "Java 준비 완료" });
    state("idle", "게임 종료");
    fake.last("launch").resolve(null);
    await run;
    expect(store.getState()).toMatchObject({ ui: "idle", runningSince: null, progressLabel: "게임 종료", error: null });
  });

  it.each<[string, () => void, object]>([
    ["downloading while the step is java keeps the step", () => (progress("java", 0.5), state("downloading")),
     { step: "java", progress: 0.5, stepStarted: true }],
    ["checking while the step is game resets to content", () => (progress("game", 0.7), state("checking")),
     { step: "content", progress: 0, stepStarted: false }],
    ["a state without detail keeps the label", () => (progress("game", 0.7, 1, "파일 3개"), state("downloading", "")),
     { progressLabel: "파일 3개" }],
    ["a state name the backend adds is taken as it is", () => state("ready"), { ui: "ready" }],
  ])("%s", async (_, events, expected) => {
    await open();
    events();
    expect(pick()).toMatchObject(expected);
  });

  it.each<[string, () => void, string, string | null]>([
    ["a failing launch command", () => fake.last("launch").reject("게임이 비정상 종료(코드 1)"), "error", "게임이 비정상 종료(코드 1)"],
    ["a state error with the command still answering null", () => (state("error", "비정상 종료"), fake.last("launch").resolve(null)), "error", null],
  ])("%s", async (_, end, ui, error) => {
    await open();
    store.select("main");
    const run = store.start(controller());
    await flush();
    end();
    await run;
    expect(store.getState()).toMatchObject({ ui, error });
    store.select("other");
    expect(store.getState()).toMatchObject({ ui: "idle", error: null, progress: 0, selected: "other" });
    expect(store.getState().logs.length).toBe(0);
  });

  it("a failure of a launch whose profile the player has left does not cover the one chosen since", async () => {
    await open();
    store.select("main");
    const run = store.start(controller());
    await flush();
    state("error", "비정상 종료");
    store.select("other");
    fake.last("launch").reject("게임이 비정상 종료(코드 1)");
    await run;
    expect(store.getState()).toMatchObject({ selected: "other", ui: "idle", error: null });
  });

  // The state event that ends the game comes before the launch command answers.
  it.each<[string, string, string, () => void]>([
    ["a failure, another profile chosen", "error", "other", () => fake.last("launch").reject("게임이 비정상 종료(코드 1)")],
    ["a failure, the same profile", "error", "main", () => fake.last("launch").reject("게임이 비정상 종료(코드 1)")],
    ["the game's normal end", "idle", "main", () => fake.last("launch").resolve(null)],
  ])("a start pressed after %s, before the command answers, runs once it has", async (_, ended, chosen, answer) => {
    await open();
    store.select("main");
    const first = store.start(controller());
    await flush();
    state(ended, "게임 종료");
    if (chosen !== "main") store.select(chosen);
    const pressed = store.start(controller());
    void store.start(controller()); // a second press while it waits
    await flush();
    expect(precondition).toHaveBeenCalledTimes(1);
    answer();
    await first;
    await flush();
    expect(precondition).toHaveBeenCalledTimes(2);
    expect(store.getState()).toMatchObject({ selected: chosen, ui: "checking", error: null });
    expect(fake.calls.launch.map((c) => c.args[0])).toEqual(["main", chosen]);
    fake.last("launch").resolve(null);
    await pressed;
  });

  it("a precondition that is not ok returns to idle; a failing one reaches the caller", async () => {
    await open();
    store.select("main");
    precondition.mockResolvedValueOnce({ ok: false });
    await store.start(controller());
    expect(store.getState().ui).toBe("idle");
    expect(fake.calls.launch).toHaveLength(0);
    precondition.mockRejectedValueOnce("연결 실패");
    await expect(store.start(controller())).rejects.toBe("연결 실패");
    expect(store.getState().ui).toBe("idle");
  });

  it("a second start while one runs, or a launch without a profile, does nothing", async () => {
    await open();
    await store.launchOnly();
    expect(fake.calls.launch).toHaveLength(0);
    store.select("main");
    const gate = deferred<{ ok: boolean }>();
    precondition.mockReturnValueOnce(gate.promise);
    const first = store.start(controller());
    await store.start(controller());
    expect(precondition).toHaveBeenCalledTimes(1);
    gate.resolve({ ok: true });
    await flush();
    await store.start(controller());
    await store.launchOnly();
    expect(fake.calls.launch).toHaveLength(1);
    fake.last("launch").resolve(null);
    await first;
  });
});

describe("the log", () => {
  it("keeps the last 5,000 lines", async () => {
    await open();
    const before = store.getState().logs;
    const listener = vi.fn();
    store.subscribe(listener);
    for (let i = 1; i <= 5001; i++) handlers.log!({ level: "info", line: `줄 ${i}` });
    expect(listener).not.toHaveBeenCalled(); // lines of one short window go out together
    await new Promise((r) => setTimeout(r, LOG_FLUSH_MS + 20));
    expect(listener).toHaveBeenCalledTimes(1);
    const logs = store.getState().logs;
    expect(logs.length).toBe(5000);
    expect(logs.at(0)!.line).toBe("줄 2");
    expect(logs.at(4999)!.line).toBe("줄 5001");
    expect(before.length).toBe(0); // earlier states are left as they were
  });

  it("lines still waiting go out, in order, before a state event, a selection or a launch", async () => {
    await open();
    const seen: string[] = [];
    store.subscribe((st) => seen.push(`${st.ui}:${st.logs.toArray().map((l) => l.line).join(",")}`));
    handlers.log!({ level: "info", line: "a" });
    handlers.log!({ level: "info", line: "b" });
    state("error", "비정상 종료");
    expect(seen).toEqual(["idle:a,b", "error:a,b"]);
    handlers.log!({ level: "info", line: "앞 게임" });
    store.select("main");
    expect(seen.slice(2)).toEqual(["error:a,b,앞 게임", "idle:"]);
    handlers.log!({ level: "info", line: "c" });
    void store.launchOnly();
    expect(seen.slice(4)).toEqual(["idle:c", "checking:"]);
    await new Promise((r) => setTimeout(r, LOG_FLUSH_MS + 20));
    expect(seen.length).toBe(6); // nothing was left to go out later
    expect(store.getState().logs.length).toBe(0);
  });

  it("a log value never changes once made, however many lines follow", () => {
    let log = LogLines.empty(3);
    const seen: LogLines[] = [];
    for (let i = 0; i < 20; i++) {
      log = log.append({ level: "info", line: String(i) });
      seen.push(log);
    }
    expect(seen.map((l) => l.toArray().map((x) => x.line).join(","))).toEqual(
      Array.from({ length: 20 }, (_, i) => Array.from({ length: Math.min(3, i + 1) }, (_, k) => String(i - Math.min(2, i) + k)).join(",")),
    );
    // Appending to an older value makes its own continuation.
    expect(seen[4].append({ level: "warn", line: "x" }).slice().map((x) => x.line)).toEqual(["3", "4", "x"]);
    expect(seen[5].slice(1, 10).map((x) => x.line)).toEqual(["4", "5"]);
  });

  it("a batch of lines gives what the lines one by one give, across the compactions", () => {
    const line = (i: number) => ({ level: "info", line: String(i) });
    for (const [before, batch] of [[0, 7], [2, 1], [5, 3], [4, 12], [0, 0]]) {
      let one = LogLines.empty(3);
      for (let i = 0; i < before; i++) one = one.append(line(i));
      const older = one;
      const together = one.appendAll(Array.from({ length: batch }, (_, k) => line(before + k)));
      for (let k = 0; k < batch; k++) one = one.append(line(before + k));
      expect(together.toArray()).toEqual(one.toArray());
      expect(older.length).toBe(Math.min(3, before)); // the value it was added to is left as it was
    }
  });
});

describe("a game running at start-up", () => {
  it("is taken up when no state event came while the question was out", async () => {
    await open({ profile: "main", startedAtMs: 42 });
    expect(store.getState()).toMatchObject({ selected: "main", ui: "running", runningSince: 42 });
    expect(storage.has(LAST_PROFILE_KEY)).toBe(false);
  });

  it.each<[string, () => void, object]>([
    ["a state event checking came first: left alone", () => state("checking"), { ui: "checking", selected: null }],
    ["a state event running came first: the session's start and profile", () => state("running"),
     { ui: "running", selected: "main", runningSince: 42 }],
  ])("%s", async (_, first, expected) => {
    store.subscribe(() => {});
    await flush();
    first();
    fake.last("gameSession").resolve({ profile: "main", startedAtMs: 42 });
    await flush();
    expect(store.getState()).toMatchObject(expected);
  });

  it("is asked once in the store's life, and a failure is ignored", async () => {
    store.subscribe(() => {});
    await flush();
    fake.last("gameSession").reject("x");
    await store.destroy();
    store.subscribe(() => {});
    await flush();
    expect(fake.calls.gameSession).toHaveLength(1);
    expect(store.getState().ui).toBe("idle");
  });
});

describe("relaunch requests", () => {
  it("wait for the ended game's launch command, then start again with the requested profile", async () => {
    const off = store.bindRelaunch(controller());
    await flush();
    fake.last("gameSession").resolve(null);
    store.select("main");
    const run = store.start(controller());
    await flush();
    state("running");
    handlers.relaunch!({ profile: "modded" }); // while running: ignored
    state("idle", "게임 종료");
    handlers.relaunch!({ profile: "modded" });
    handlers.relaunch!({ profile: "modded" }); // one already waits
    await flush();
    expect(precondition).toHaveBeenCalledTimes(1);
    fake.last("launch").resolve(null);
    await run;
    await flush();
    expect(precondition).toHaveBeenCalledTimes(2);
    expect(store.getState()).toMatchObject({ selected: "modded", ui: "checking" });
    expect(fake.calls.launch.map((c) => c.args[0])).toEqual(["main", "modded"]);
    off();
  });
});
