import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { describe, expect, it, vi } from "vitest";
import { initialAuthState } from "../auth/controller";
import { transport } from "../ipc/transport";
import { deferred, flush } from "../testing/deferred";
import { DOWNLOAD_PAGE_URL, type GateResult, isBlockingGate, shouldShowGateBanner } from "./gate";
import { GateScreen } from "./GateScreen";
import { type AppUpdate, INSTALL_FAILED, useAppUpdate } from "./useAppUpdate";
import { UpdateBanner } from "./UpdateBanner";
import type { UpdateOffer, UpdateProgress, Updater } from "./updater";

const offer: UpdateOffer = { handle: "h1", version: "0.1.35", notes: "고침" };

function fakeUpdater() {
  const checks: Array<ReturnType<typeof deferred<UpdateOffer | null>>> = [];
  const installs: Array<{ done: ReturnType<typeof deferred<void>>; report: (p: UpdateProgress) => void }> = [];
  const updater: Updater = {
    check: () => {
      const d = deferred<UpdateOffer | null>();
      checks.push(d);
      return d.promise;
    },
    install: (_offer, report) => {
      const done = deferred<void>();
      installs.push({ done, report });
      return done.promise;
    },
    restart: vi.fn(async () => {}),
  };
  return { updater, checks, installs };
}

describe("gate predicates", () => {
  it.each<[GateResult | null, boolean]>([
    [null, false],
    [{ status: "ok" }, false],
    [{ status: "recommend_update", latest: "1" }, false],
    [{ status: "force_update", minSupported: "1", latest: "2" }, true],
    [{ status: "maintenance", message: null, reason: "policy" }, false],
    [{ status: "maintenance", message: null, reason: "closed" }, true],
  ])("%o blocks: %s", (gate, blocks) => {
    expect(isBlockingGate(gate)).toBe(blocks);
    expect(shouldShowGateBanner({ gate, dismissed: { banner: false } })).toBe(gate?.status === "recommend_update");
  });
});

describe("useAppUpdate", () => {
  it("checks once per signed-in period, also under strict mode, and drops an answer of an ended period", async () => {
    const f = fakeUpdater();
    const { result, rerender } = renderHook(({ on }) => useAppUpdate(on, f.updater), {
      initialProps: { on: true },
      wrapper: StrictMode,
    });
    const live = f.checks.at(-1)!;
    await act(async () => live.resolve(offer));
    expect(result.current.state).toEqual({ phase: "available", version: "0.1.35", notes: "고침" });
    const before = f.checks.length;
    rerender({ on: true });
    expect(f.checks.length).toBe(before);

    rerender({ on: false });
    expect(result.current.state).toEqual({ phase: "idle" });
    rerender({ on: true });
    const late = f.checks.at(-1)!;
    expect(f.checks.length).toBe(before + 1);
    rerender({ on: false });
    await act(async () => late.resolve(offer));
    expect(result.current).toMatchObject({ state: { phase: "idle" }, checking: false });
  });

  it("installs with progress, then restarts; a failure shows its message or the fixed text", async () => {
    const f = fakeUpdater();
    const { result } = renderHook(() => useAppUpdate(true, f.updater));
    await act(async () => f.checks[0].resolve(offer));
    act(() => result.current.dismiss());
    expect(result.current.state.phase).toBe("idle");
    // the handle stays after dismiss
    act(() => void result.current.install());
    expect(result.current.state).toEqual({ phase: "downloading", version: "0.1.35", downloaded: 0 });
    const run = f.installs[0];
    act(() => run.report({ event: "Started", contentLength: 1000 }));
    act(() => run.report({ event: "Progress", chunkLength: 300 }));
    act(() => run.report({ event: "Progress", chunkLength: 200 }));
    expect(result.current.state).toEqual({ phase: "downloading", version: "0.1.35", downloaded: 500, total: 1000 });
    await act(async () => run.done.resolve());
    expect(result.current.state).toEqual({ phase: "ready", version: "0.1.35" });
    expect(f.updater.restart).toHaveBeenCalledTimes(1);
    // a recheck is refused while ready
    act(() => result.current.recheck());
    expect(f.checks).toHaveLength(1);

    const g = fakeUpdater();
    const second = renderHook(() => useAppUpdate(true, g.updater)).result;
    await act(async () => g.checks[0].resolve(offer));
    act(() => void second.current.install());
    await act(async () => g.installs[0].done.reject("서명이 맞지 않아요"));
    expect(second.current.state).toEqual({ phase: "error", message: INSTALL_FAILED });
    act(() => void second.current.install());
    await act(async () => g.installs[1].done.reject(new Error("디스크 공간 부족")));
    expect(second.current.state).toEqual({ phase: "error", message: "디스크 공간 부족" });
  });

  it("counts a retried download from nothing again: each Started begins the count anew", async () => {
    const f = fakeUpdater();
    const { result } = renderHook(() => useAppUpdate(true, f.updater));
    await act(async () => f.checks[0].resolve(offer));
    act(() => void result.current.install());
    const run = f.installs[0];
    act(() => run.report({ event: "Started", contentLength: 1000 }));
    act(() => run.report({ event: "Progress", chunkLength: 300 }));
    // The connection dropped; the shell's next attempt starts over.
    act(() => run.report({ event: "Started", contentLength: 1000 }));
    expect(result.current.state).toEqual({ phase: "downloading", version: "0.1.35", downloaded: 0, total: 1000 });
    act(() => run.report({ event: "Progress", chunkLength: 1000 }));
    expect(result.current.state).toEqual({ phase: "downloading", version: "0.1.35", downloaded: 1000, total: 1000 });
  });

  it("remembers that the last check failed until a check answers", async () => {
    const f = fakeUpdater();
    const { result } = renderHook(() => useAppUpdate(true, f.updater));
    await act(async () => f.checks[0].reject("서명 키가 없습니다"));
    expect(result.current).toMatchObject({ state: { phase: "idle" }, checkFailed: true });
    act(() => result.current.recheck());
    await act(async () => f.checks[1].resolve(null));
    expect(result.current).toMatchObject({ state: { phase: "idle" }, checkFailed: false });
  });

  it("is idle when the shell's updater refuses", async () => {
    vi.spyOn(transport, "invoke").mockRejectedValue("업데이트 기능은 아직 준비 중이에요");
    const { result } = renderHook(() => useAppUpdate(true));
    await act(flush);
    expect(result.current).toMatchObject({ state: { phase: "idle" }, checking: false });
  });
});

const appUpdate = (state: AppUpdate["state"]): AppUpdate => ({
  state,
  checking: false,
  checkFailed: false,
  recheck: vi.fn(),
  install: vi.fn(async () => {}),
  dismiss: vi.fn(),
});
const context = (gate: GateResult | null, banner = false) => ({
  authState: initialAuthState(),
  gate,
  dismissed: { mismatch: false, banner },
});

describe("UpdateBanner", () => {
  const recommend: GateResult = { status: "recommend_update", latest: "0.1.40" };
  it("announces the gate's version and opens the download page without an update of the updater", () => {
    const open = vi.spyOn(transport, "openUrl").mockResolvedValue();
    render(<UpdateBanner context={context(recommend)} appUpdate={appUpdate({ phase: "idle" })} onDismiss={() => {}} />);
    expect(screen.getByRole("status").textContent).toContain("새 버전 0.1.40");
    fireEvent.click(screen.getByText("업데이트"));
    expect(open).toHaveBeenCalledWith(DOWNLOAD_PAGE_URL);
  });

  it("prefers the updater's version and installs it; dismissed, it stays away", () => {
    const update = appUpdate({ phase: "available", version: "0.1.41", notes: "" });
    const { rerender } = render(<UpdateBanner context={context(recommend)} appUpdate={update} onDismiss={() => {}} />);
    expect(screen.getByRole("status").textContent).toContain("새 버전 0.1.41");
    fireEvent.click(screen.getByText("업데이트"));
    expect(update.install).toHaveBeenCalled();
    rerender(<UpdateBanner context={context(recommend, true)} appUpdate={update} onDismiss={() => {}} />);
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("GateScreen", () => {
  it("force_update without an update: the version line and the download page", async () => {
    const open = vi.spyOn(transport, "openUrl").mockResolvedValue();
    window.__QUORVANE__ = { invoke: (async () => "0.1.34") as never, listen: () => () => {} };
    vi.spyOn(transport, "invoke").mockResolvedValue("0.1.34");
    try {
      render(
        <GateScreen
          result={{ status: "force_update", minSupported: "0.2.0", latest: "0.2.1" }}
          appUpdate={appUpdate({ phase: "idle" })}
          onRecheck={() => {}}
        />,
      );
      await act(flush);
      expect(document.querySelector(".lcr-gate-versions")?.textContent).toBe("0.1.34→0.2.1");
      expect(screen.queryByText("다운로드 페이지")).toBeNull();
      fireEvent.click(screen.getByText("업데이트"));
      expect(open).toHaveBeenCalledWith(DOWNLOAD_PAGE_URL);
    } finally {
      delete window.__QUORVANE__;
    }
  });

  it("maintenance shows the message and asks again", () => {
    const onRecheck = vi.fn();
    render(
      <GateScreen
        result={{ status: "maintenance", message: "오늘 밤\n점검합니다", reason: "closed" }}
        appUpdate={appUpdate({ phase: "idle" })}
        onRecheck={onRecheck}
      />,
    );
    expect(screen.getByText("점검 중")).toBeTruthy();
    expect(document.querySelector(".lcr-gate-message")?.textContent).toBe("오늘 밤\n점검합니다");
    fireEvent.click(screen.getByText("다시 확인"));
    expect(onRecheck).toHaveBeenCalled();
  });
});
