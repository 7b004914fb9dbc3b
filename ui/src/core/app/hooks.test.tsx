import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useAuthActions, useAuthController, useAuthState } from "../auth/AuthProvider";
import { transport } from "../ipc/transport";
import { useGate, useSurfaces } from "./useGate";

describe("useGate and useSurfaces", () => {
  it("ask once per signed-in period, again after signing out and in, and give null on failure", async () => {
    const invoke = vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
      if (command === "check_gate") return { status: "ok" };
      throw "연결 실패";
    }) as typeof transport.invoke);
    const seen: unknown[] = [];
    function View({ enabled }: { enabled: boolean }) {
      const gate = useGate(enabled);
      const surfaces = useSurfaces(enabled);
      seen.push([gate.result, surfaces]);
      return null;
    }
    const { rerender } = render(<View enabled={false} />);
    await act(async () => {});
    expect(invoke).not.toHaveBeenCalled();
    rerender(<View enabled />);
    await act(async () => {});
    rerender(<View enabled />);
    await act(async () => {});
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(["check_gate", "fetch_launcher_surfaces"]);
    expect(seen[seen.length - 1]).toEqual([{ status: "ok" }, null]);
    rerender(<View enabled={false} />);
    expect(seen[seen.length - 1]).toEqual([null, null]);
    rerender(<View enabled />);
    await act(async () => {});
    expect(invoke.mock.calls.filter((c) => c[0] === "check_gate")).toHaveLength(2);
  });
});

describe("account hooks outside the provider", () => {
  it.each([
    [useAuthState, "useAuthState 는 AuthProvider 안에서만 사용 가능합니다"],
    [useAuthActions, "useAuthActions 는 AuthProvider 안에서만 사용 가능합니다"],
    [useAuthController, "useAuthController 는 AuthProvider 안에서만 사용 가능합니다"],
  ])("%o fails with its text", (hook, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function View() {
      hook();
      return null;
    }
    expect(() => render(<View />)).toThrow(text);
  });
});
