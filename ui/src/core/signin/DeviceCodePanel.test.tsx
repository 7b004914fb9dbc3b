import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { transport } from "../ipc/transport";
import { DeviceCodePanel } from "./DeviceCodePanel";

const code = (userCode: string, expiresInSecs: number) => ({
  verificationUri: "https://www.microsoft.com/link/",
  userCode,
  expiresInSecs,
});
const timer = () => document.querySelector(".lcr-auth-foot span")?.textContent;

describe("DeviceCodePanel", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("counts down on the clock, never below 0:00, and restarts for another code", () => {
    const { rerender } = render(<DeviceCodePanel event={code("AAAA-BBBB", 62)} onCancel={() => {}} />);
    expect(timer()).toBe("남은 시간 1:02");
    act(() => vi.advanceTimersByTime(3000));
    expect(timer()).toBe("남은 시간 0:59");
    act(() => vi.advanceTimersByTime(120_000));
    expect(timer()).toBe("남은 시간 0:00");
    rerender(<DeviceCodePanel event={code("CCCC-DDDD", 900)} onCancel={() => {}} />);
    expect(timer()).toBe("남은 시간 15:00");
    expect(screen.getByText("microsoft.com/link 열기")).toBeTruthy();
  });

  it("opens the full address; 복사 reads 복사됨 for 2 s after a copy, and leaves no timer behind", async () => {
    const open = vi.spyOn(transport, "openUrl").mockResolvedValue();
    const write = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText: write }, configurable: true });
    const { unmount } = render(<DeviceCodePanel event={code("AAAA-BBBB", 900)} onCancel={() => {}} />);
    fireEvent.click(screen.getByText("microsoft.com/link 열기"));
    expect(open).toHaveBeenCalledWith("https://www.microsoft.com/link/");
    await act(async () => fireEvent.click(screen.getByText("복사")));
    expect(write).toHaveBeenCalledWith("AAAA-BBBB");
    expect(screen.getByText("복사됨")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1500));
    await act(async () => fireEvent.click(screen.getByText("복사됨")));
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.getByText("복사됨")).toBeTruthy();
    act(() => vi.advanceTimersByTime(600));
    expect(screen.getByText("복사")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("복사")));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
