import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../auth/AuthProvider";
import { type Identity, AuthController } from "../auth/controller";
import { type AccountAdapter, accountAdapter } from "../ipc/client";
import { transport } from "../ipc/transport";
import { flush } from "../testing/deferred";
import { App } from "./App";
import { prefetchPages } from "./pages";

const ready: Identity = { discordId: "d1", mcUuid: "u1", mcUsername: "QvSteve", whitelisted: true, mismatchKind: "match" };

// The frame over a controller whose whoami answers `backend.identity`, and a backend whose gate and surfaces
// answers the test sets.
function start(backend: { identity: Identity | null; gate?: unknown; surfaces?: unknown }) {
  vi.spyOn(transport, "listen").mockResolvedValue(() => {});
  vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
    if (command === "check_gate") return backend.gate ?? { status: "ok" };
    if (command === "fetch_launcher_surfaces") return backend.surfaces ?? { rpg: false };
    if (command === "fetch_launcher_viewer") return { discordId: "d1", displayName: "큐보", points: 1200 };
    if (command === "game_session") return null;
    if (command === "get_settings") return { ramMb: 4096, javaPath: null, gameDir: null, language: "ko", autoJoinServer: true };
    throw `refused ${command}`;
  }) as typeof transport.invoke);
  const adapter: AccountAdapter = {
    ...accountAdapter,
    whoami: async () => backend.identity,
    logout: async () => null,
  };
  const controller = new AuthController(adapter);
  const app = (
    <AuthProvider controller={controller}>
      <App />
    </AuthProvider>
  );
  render(<StrictMode>{app}</StrictMode>);
  return controller;
}
const tab = (name: string) => screen.getByRole("button", { name });
const currentTab = () => document.querySelector('.lcr-topbar-tab[aria-current="page"]')?.textContent;

// Each test renders the whole frame; a loaded machine needs more than the default 5 s.
describe("App", { timeout: 20000 }, () => {
  // The pages outside the first bundle, fetched ahead as the running frame does after its first paint.
  beforeAll(prefetchPages);

  it("signing out shows the sign-in screen; signing in again returns to the tab that was current", async () => {
    const backend = { identity: ready as Identity | null };
    const controller = start(backend);
    expect(screen.getByText("불러오는 중…")).toBeTruthy();
    await act(flush);
    expect(currentTab()).toBe("플레이");
    expect(screen.getByLabelText("보유 포인트 1,200P")).toBeTruthy();
    fireEvent.click(tab("인벤토리"));
    expect(currentTab()).toBe("인벤토리");
    await act(() => controller.transitionTo("logout"));
    expect(screen.getByText("Discord로 로그인")).toBeTruthy();
    expect(document.querySelector(".lcr-topbar-tabs")).toBeNull();
    await act(() => controller.transitionTo("refresh"));
    await act(flush);
    expect(currentTab()).toBe("인벤토리");
  });

  it("shows 캐릭터 only with the rpg surface; 상점 and the points open the shop", async () => {
    start({ identity: ready, surfaces: { rpg: true } });
    await act(flush);
    expect([...document.querySelectorAll(".lcr-topbar-tab")].map((b) => b.textContent)).toEqual([
      "플레이",
      "상점",
      "인벤토리",
      "캐릭터",
    ]);
    fireEvent.click(screen.getByLabelText("설정"));
    expect(currentTab()).toBeUndefined();
    expect(screen.getByLabelText("설정").getAttribute("aria-pressed")).toBe("true");
    // "보기" in Settings shows the Play page with the launch log open
    await act(flush);
    fireEvent.click(screen.getByText("보기"));
    expect(currentTab()).toBe("플레이");
    expect(screen.getByRole("region", { name: "실행 로그" })).toBeTruthy();
    fireEvent.click(screen.getByLabelText("설정"));
    fireEvent.click(screen.getByLabelText("보유 포인트 1,200P"));
    expect(currentTab()).toBe("상점");
    // the shop page, with the segments the rpg surface offers
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["상품", "구매 내역", "경매장", "가챠", "경제 현황"]);
    fireEvent.click(screen.getByLabelText("계정"));
    expect(screen.getByLabelText("계정").getAttribute("aria-current")).toBe("page");
  });

  it("a blocking gate replaces the frame; a pair mismatch dialog, once closed, stays away", async () => {
    const backend = {
      identity: { ...ready, mismatchKind: "pair_mismatch", expectedMcUsername: "QvAlex" } as Identity,
      gate: { status: "maintenance", message: "점검 중입니다", reason: "closed" } as unknown,
    };
    start(backend);
    await act(flush);
    expect(screen.getByText("점검 중")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    backend.gate = { status: "maintenance", message: null, reason: "policy" };
    fireEvent.click(screen.getByText("다시 확인"));
    await act(flush);
    expect(screen.getByRole("dialog").textContent).toContain("계정 불일치");
    expect(screen.getByText("QvSteve로 연결 변경")).toBeTruthy();
    expect(screen.getByText("QvAlex로 다시 로그인")).toBeTruthy();
    fireEvent.click(screen.getByText("닫기"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(currentTab()).toBe("플레이");
  });
});
