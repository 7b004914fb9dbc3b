import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { expect, it, vi } from "vitest";
import { transport } from "../ipc/transport";
import { AuthProvider, useAuth } from "./AuthProvider";
import { askWhoamiEarly } from "./earlyWhoami";

it("boots the account state once, and checks the whitelist again on each identity event", async () => {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const emit = (event: string) => listeners.get(event)?.forEach((cb) => cb(null));
  vi.spyOn(transport, "listen").mockImplementation(async (event, cb) => {
    const set = listeners.get(event) ?? new Set();
    listeners.set(event, set);
    set.add(cb as (p: unknown) => void);
    return () => set.delete(cb as (p: unknown) => void);
  });
  const invoke = vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
    if (command === "whoami") return null;
    if (command === "whoami_sync") return { discordId: "d1", mcUuid: "u1", mismatchKind: "match" };
    if (command === "fetch_launcher_viewer") return { discordId: "d1", points: 5 };
    throw `unexpected ${command}`;
  }) as typeof transport.invoke);
  const kinds: string[] = [];
  function View() {
    kinds.push(useAuth().core.kind);
    return null;
  }
  render(
    <StrictMode>
      <AuthProvider>
        <View />
      </AuthProvider>
    </StrictMode>,
  );
  await act(async () => {});
  expect(invoke.mock.calls.filter((c) => c[0] === "whoami")).toHaveLength(1);
  expect(kinds[0]).toBe("loading");
  expect(kinds[kinds.length - 1]).toBe("anon");
  await act(async () => emit("launcher://identity-sync"));
  // The provider and the viewer binding listen; the subscriptions of the first (StrictMode) mount are gone.
  expect(listeners.get("launcher://identity-sync")!.size).toBe(2);
  expect(kinds[kinds.length - 1]).toBe("ready");
  // The viewer store follows the member that signed in.
  expect(invoke.mock.calls.some((c) => c[0] === "fetch_launcher_viewer")).toBe(true);
});

it.each<[string, unknown, string, string | null]>([
  ["an identity", { discordId: "d1", mcUuid: "u1", mismatchKind: "match" }, "ready", null],
  ["a failure", "인증 실패: x", "anon", "인증 실패: x"],
])("takes the account check asked at page start (%s) and asks whoami only once", async (_, answer, kind, error) => {
  vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
  const invoke = vi.spyOn(transport, "invoke").mockImplementation(((command: string) => {
    if (command === "fetch_launcher_viewer") return new Promise(() => {});
    if (command !== "whoami") throw `unexpected ${command}`;
    return typeof answer === "string" ? Promise.reject(answer) : Promise.resolve(answer);
  }) as typeof transport.invoke);
  // Asked, and answered, while the page is still loading: before the provider exists.
  askWhoamiEarly();
  await Promise.resolve();
  let state: ReturnType<typeof useAuth> | null = null;
  function View() {
    state = useAuth();
    return null;
  }
  render(
    <StrictMode>
      <AuthProvider>
        <View />
      </AuthProvider>
    </StrictMode>,
  );
  await act(async () => {});
  expect(invoke.mock.calls.filter((c) => c[0] === "whoami")).toHaveLength(1);
  expect(state!.core.kind).toBe(kind);
  expect(state!.error).toBe(error);
  // A later refresh asks the backend again.
  await act(() => state!.refreshIdentity());
  expect(invoke.mock.calls.filter((c) => c[0] === "whoami")).toHaveLength(2);
});
