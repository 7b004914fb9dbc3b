import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { deferred } from "../testing/deferred";

const identity = { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match", whitelisted: true };
const profile = (slug: string, displayName: string) => ({ slug, displayName, mcVersion: "1.21.1" });
let profiles: unknown[] = [];
let launchFails = false;
let commands: string[] = [];
let launched: unknown[] = [];
// Answers the launch command when set (else it answers at once); the events the page listens to.
let launchAnswer: Promise<unknown> | null = null;
let listeners: Map<string, (payload: unknown) => void>;

beforeEach(() => {
  commands = [];
  launched = [];
  launchFails = false;
  launchAnswer = null;
  listeners = new Map();
  localStorage.clear();
});

// A fresh interface (its stores are one per application) on a backend answered here.
async function showPage() {
  vi.resetModules();
  const { transport } = await import("../ipc/transport");
  vi.spyOn(transport, "listen").mockImplementation(async (event, handler) => {
    listeners.set(event, handler as (payload: unknown) => void);
    return () => {};
  });
  vi.spyOn(transport, "invoke").mockImplementation((async (command: string, args?: unknown) => {
    commands.push(command);
    switch (command) {
      case "whoami":
        return identity;
      case "list_profiles":
        return { profiles };
      case "check_launch_precondition":
        return { kind: "ok", mcUuid: "u1", mcUsername: "Steve" };
      case "clear_precondition_failed_cache":
        throw "캐시를 비우지 못했습니다";
      case "launch":
        launched.push(args);
        if (launchAnswer) return launchAnswer;
        if (launchFails) throw "실행 실패: 게임이 비정상 종료(코드 1)";
        return null;
      case "game_session":
        return null;
      case "fetch_news":
        return { items: [] };
      case "logout_discord":
        throw "Discord 로그아웃 실패: 서버가 응답하지 않습니다";
      default:
        throw `${command} is not answered here`;
    }
  }) as typeof transport.invoke);
  const { AuthProvider } = await import("../auth/AuthProvider");
  const { AuthController } = await import("../auth/controller");
  const { accountAdapter } = await import("../ipc/client");
  const { PlayPage } = await import("./PlayPage");
  const controller = new AuthController(accountAdapter);
  render(
    <AuthProvider controller={controller}>
      <PlayPage gate={null} onNavigateToAccount={() => {}} onOpenOrders={() => {}} logOpen={false} onLogOpenChange={() => {}} />
    </AuthProvider>,
  );
  await act(async () => {});
  return controller;
}
// Importing the interface afresh takes a few seconds on a busy machine.
const SLOW = 20_000;
const startButton = () => screen.getByRole("button", { name: "게임 시작" }) as HTMLButtonElement;
const title = () => screen.getByRole("heading", { level: 1 }).textContent;

it("with a remembered profile no longer listed and several listed, chooses none until the player does", async () => {
  localStorage.setItem("mc-launcher:last-profile", "gone");
  profiles = [profile("a", "하나"), profile("b", "둘")];
  await showPage();
  expect(title()).toBe("Quorvane");
  expect(startButton().disabled).toBe(true);
  const picker = screen.getByRole("combobox", { name: "서버" }) as HTMLSelectElement;
  expect(Array.from(picker.options).map((o) => o.text)).toEqual(["서버 고르기", "하나", "둘"]);
  fireEvent.change(picker, { target: { value: "b" } });
  expect(title()).toBe("둘");
  expect(startButton().disabled).toBe(false);
  expect(localStorage.getItem("mc-launcher:last-profile")).toBe("b");
}, SLOW);

it("with exactly one profile and none remembered, selects it at once and shows no picker", async () => {
  profiles = [profile("main", "메인")];
  await showPage();
  expect(title()).toBe("메인");
  expect(screen.queryByRole("combobox")).toBeNull();
  expect(startButton().disabled).toBe(false);
}, SLOW);

it("a failed launch offers the log and a retry that clears the precondition cache before starting", async () => {
  profiles = [profile("main", "메인")];
  launchFails = true;
  await showPage();
  await act(async () => fireEvent.click(startButton()));
  expect(screen.getByRole("alert").textContent).toContain("게임을 실행하지 못했습니다.");
  expect(screen.getByRole("button", { name: "실행 로그" })).toBeTruthy();
  commands = [];
  launchFails = false;
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "다시 시도" })));
  // The cache's failure is ignored; the launch runs again (no state events here, so it stays at "checking").
  expect(commands).toEqual(["clear_precondition_failed_cache", "check_launch_precondition", "launch"]);
  expect(screen.getByRole("progressbar", { name: "콘텐츠 받는 중" })).toBeTruthy();
}, SLOW);

const picker = () => screen.getByRole("combobox", { name: "서버" }) as HTMLSelectElement;

it("after a failed launch the picker stays usable: another profile is chosen and launched", async () => {
  profiles = [profile("a", "하나"), profile("b", "둘")];
  localStorage.setItem("mc-launcher:last-profile", "a");
  launchFails = true;
  await showPage();
  await act(async () => fireEvent.click(startButton()));
  expect(screen.getByRole("alert").textContent).toContain("게임을 실행하지 못했습니다.");
  expect(picker().disabled).toBe(false);
  fireEvent.change(picker(), { target: { value: "b" } });
  expect(title()).toBe("둘");
  expect(screen.queryByRole("alert")).toBeNull();
  launchFails = false;
  await act(async () => fireEvent.click(startButton()));
  expect(launched.map((a) => (a as { profile: string }).profile)).toEqual(["a", "b"]);
}, SLOW);

it("another profile chosen once the game has failed, before its launch command answers, starts when it does", async () => {
  profiles = [profile("a", "하나"), profile("b", "둘")];
  localStorage.setItem("mc-launcher:last-profile", "a");
  const answer = deferred();
  launchAnswer = answer.promise;
  await showPage();
  await act(async () => fireEvent.click(startButton()));
  await act(async () => listeners.get("launcher://state-changed")!({ state: "error", detail: "게임이 비정상 종료(코드 1)" }));
  expect(picker().disabled).toBe(false);
  fireEvent.change(picker(), { target: { value: "b" } });
  launchAnswer = null;
  await act(async () => fireEvent.click(startButton()));
  await act(async () => answer.reject("실행 실패: 게임이 비정상 종료(코드 1)"));
  expect(launched.map((a) => (a as { profile: string }).profile)).toEqual(["a", "b"]);
  expect(screen.getByRole("progressbar", { name: "콘텐츠 받는 중" })).toBeTruthy();
}, SLOW);

it("with an account error and no profile chosen, nothing needing a profile runs, and a start ends idle", async () => {
  profiles = [profile("a", "하나"), profile("b", "둘")];
  const controller = await showPage();
  await act(async () => controller.transitionTo("logout_discord"));
  expect(screen.getByRole("alert").textContent).toContain("계정 확인을 마치지 못했습니다.");
  expect((screen.getByRole("button", { name: "다시 시도" }) as HTMLButtonElement).disabled).toBe(true);
  // A start that passes the account check with nothing to launch does not stay at "계정 확인 중".
  const { launcherStore } = await import("../launch/launcherStore");
  await act(async () => launcherStore.start(controller));
  expect(screen.queryByRole("progressbar")).toBeNull();
  expect(launcherStore.getState().ui).toBe("idle");
  expect(picker().disabled).toBe(false);
  expect(commands).not.toContain("launch");
}, SLOW);

it("the delivery card reads a status only from its own labels and shows a name that is no text as nothing", async () => {
  vi.resetModules();
  const { transport } = await import("../ipc/transport");
  vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
    if (command !== "fetch_shop_orders") throw `${command} is not answered here`;
    return { orders: [{ id: "o1", itemName: "부스터", deliveryStatus: "toString" }, { id: "o2", itemName: { text: "x" }, deliveryStatus: 5 }] };
  }) as typeof transport.invoke);
  const { DeliveryCard } = await import("./DeliveryCard");
  render(<DeliveryCard onOpenOrders={() => {}} />);
  await act(async () => {});
  const rows = [...document.querySelectorAll(".lcr-below-row")];
  expect(rows.map((r) => [r.textContent, r.querySelector(".badge")?.className])).toEqual([
    ["부스터toString", "badge"],
    ["", "badge"],
  ]);
});
