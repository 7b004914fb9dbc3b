import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ElapsedTime } from "./ElapsedTime";
import { LogDrawer } from "./LogDrawer";
import { type StatusSources, useServerStatus } from "./useServerStatus";

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(navigator, { clipboard: { writeText: vi.fn(() => Promise.resolve()) } });
});
afterEach(() => {
  vi.useRealTimers();
});

const lines = [{ level: "info", line: "hello" }];

describe("timers end with the view", () => {
  it("'복사됨' lasts 2 s from the latest copy and its timer goes with the drawer", async () => {
    const { unmount } = render(<LogDrawer open onClose={() => {}} logs={lines} profile="main" />);
    const copy = screen.getByRole("button", { name: "복사" });
    await act(async () => fireEvent.click(copy));
    expect(copy.textContent).toBe("복사됨");
    await act(async () => vi.advanceTimersByTime(1500));
    await act(async () => fireEvent.click(copy));
    await act(async () => vi.advanceTimersByTime(1500));
    expect(copy.textContent).toBe("복사됨");
    await act(async () => vi.advanceTimersByTime(500));
    expect(copy.textContent).toBe("복사");
    await act(async () => fireEvent.click(copy));
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("Escape closes the drawer", () => {
    const onClose = vi.fn();
    render(<LogDrawer open onClose={onClose} logs={lines} profile={null} />);
    const region = screen.getByRole("region", { name: "실행 로그" });
    expect(screen.getByRole("button", { name: "로그 폴더" })).toHaveProperty("disabled", true);
    expect(screen.getByText("1줄")).toBeTruthy();
    fireEvent.keyDown(region, { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("the elapsed time renews every second and stops when unmounted", () => {
    let now = 100_000;
    const { container, unmount } = render(<ElapsedTime since={41_000} now={() => now} />);
    expect(container.textContent).toBe("0:59");
    now += 1000;
    act(() => vi.advanceTimersByTime(1000));
    expect(container.textContent).toBe("1:00");
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("the status poll stops on unmount and a late answer changes nothing", async () => {
    let answer!: (v: { servers: unknown[] }) => void;
    const sources: StatusSources = {
      fetchServerStatus: vi.fn(() => new Promise<{ servers: unknown[] }>((r) => (answer = r))),
      fetchOnlineMembers: vi.fn(() => Promise.resolve({ members: [] })),
      now: () => 0,
    };
    const seen: string[] = [];
    function Probe() {
      seen.push(useServerStatus(sources).kind);
      return null;
    }
    const { unmount } = render(<Probe />);
    act(() => vi.advanceTimersByTime(45_000));
    expect(sources.fetchServerStatus).toHaveBeenCalledTimes(2);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    const renders = seen.length;
    await act(async () => answer({ servers: [{ onlineCount: 1, lastHeartbeatAt: new Date(0).toISOString() }] }));
    expect(seen.length).toBe(renders);
  });
});
