import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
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

describe("useGate and useSurfaces, answers and periods", () => {
  function deferredInvoke() {
    const pending: { command: string; resolve: (v: unknown) => void }[] = [];
    const invoke = vi.spyOn(transport, "invoke").mockImplementation(((command: string) =>
      new Promise<unknown>((resolve) => pending.push({ command, resolve }))) as typeof transport.invoke);
    return { invoke, pending };
  }
  function View({ enabled, seen }: { enabled: boolean; seen: unknown[] }) {
    const gate = useGate(enabled);
    const surfaces = useSurfaces(enabled);
    seen.push([gate.result, surfaces]);
    return null;
  }

  it("work under the strict mode and ask once", async () => {
    const { invoke, pending } = deferredInvoke();
    const seen: unknown[] = [];
    render(
      <StrictMode>
        <View enabled seen={seen} />
      </StrictMode>,
    );
    await act(async () => {});
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(["check_gate", "fetch_launcher_surfaces"]);
    await act(async () => {
      pending[0].resolve({ status: "ok" });
      pending[1].resolve({ rpg: true });
    });
    expect(seen[seen.length - 1]).toEqual([{ status: "ok" }, { rpg: true }]);
  });

  it("drop an answer of an earlier signed-in period", async () => {
    const { pending } = deferredInvoke();
    const seen: unknown[] = [];
    const { rerender } = render(<View enabled seen={seen} />);
    await act(async () => {});
    rerender(<View enabled={false} seen={seen} />);
    rerender(<View enabled seen={seen} />);
    await act(async () => {});
    expect(pending.map((p) => p.command)).toEqual([
      "check_gate",
      "fetch_launcher_surfaces",
      "check_gate",
      "fetch_launcher_surfaces",
    ]);
    await act(async () => {
      pending[0].resolve({ status: "blocked" });
      pending[1].resolve({ rpg: true });
    });
    expect(seen[seen.length - 1]).toEqual([null, null]);
    await act(async () => {
      pending[2].resolve({ status: "ok" });
      pending[3].resolve({ rpg: false });
    });
    expect(seen[seen.length - 1]).toEqual([{ status: "ok" }, { rpg: false }]);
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
