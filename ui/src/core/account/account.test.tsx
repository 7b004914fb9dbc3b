import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../auth/AuthProvider";
import { AuthController, type Identity } from "../auth/controller";
import type { AccountAdapter } from "../ipc/client";
import { transport } from "../ipc/transport";
import { deferred, flush } from "../testing/deferred";
import { viewerStore } from "../viewer/viewerStore";
import { AccountPage } from "./AccountPage";
import { accountStats, msLinkState, uuidDashed, uuidDigits, uuidShort, viewerHandle } from "./accountRules";

const MATCH: Identity = {
  discordId: "4242",
  mcUuid: "0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4",
  mcUsername: "QvSteve",
  whitelisted: true,
  mismatchKind: "match",
  hasMcLink: true,
};

describe("account rules", () => {
  it.each<[string, Identity | null, string]>([
    ["no identity", null, "no_local"],
    ["no Minecraft id", { ...MATCH, mcUuid: "" }, "no_local"],
    ["nothing linked", { ...MATCH, mismatchKind: "no_link" }, "no_link"],
    ["no link, the kind absent", { ...MATCH, mismatchKind: undefined, hasMcLink: false }, "no_link"],
    ["another account linked", { ...MATCH, mismatchKind: "pair_mismatch" }, "mismatch"],
    ["the linked account", MATCH, "match"],
    ["the kind absent, linked", { ...MATCH, mismatchKind: undefined }, "match"],
  ])("Microsoft row: %s", (_, identity, state) => expect(msLinkState(identity)).toBe(state));

  it("reads player ids of 32 digits only, short and dashed in lower case", () => {
    const digits = uuidDigits(MATCH.mcUuid)!;
    expect([uuidShort(digits), uuidDashed(digits)]).toEqual(["0f3c…e2a4", "0f3c7a5e-9b2d-4c1a-a8e6-d3b7c5f1e2a4"]);
    expect(uuidDigits("0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a")).toBeNull();
    expect(uuidDigits(null)).toBeNull();
  });

  it("shows the handle only when it differs from the name, and the points as — without a wallet", () => {
    expect(viewerHandle({ displayName: "steve", username: "steve" })).toBeNull();
    expect(viewerHandle({ displayName: "스티브", username: "steve" })).toBe("@steve");
    expect(viewerHandle({ username: "steve" })).toBeNull();
    expect(accountStats(null)).toEqual({ level: null, points: "—" });
    expect(accountStats({ points: 1234567, siteProgress: { level: 12 } })).toEqual({ level: "12", points: "1,234,567" });
    expect(accountStats({ points: 0, siteProgress: null })).toEqual({ level: null, points: "0" });
  });
});

describe("AccountPage", () => {
  let whoami: Identity | null;
  let viewer: Record<string, unknown>;
  let controller: AuthController;
  let switching: ReturnType<typeof deferred>;

  beforeEach(() => {
    switching = deferred();
    viewerStore.setOwner(null); // the application's one viewer store starts empty for each test
    whoami = MATCH;
    viewer = { discordId: "4242", displayName: "스티브", username: "steve", equippedTitle: { label: "개척자" }, points: 1200, siteProgress: { level: 3 } };
    vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
    vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
      if (command === "fetch_launcher_viewer") return viewer;
      throw `unexpected ${command}`;
    }) as typeof transport.invoke);
    const adapter = {
      whoami: async () => whoami,
      logoutMs: () => switching.promise,
      logout: async () => null,
      logoutDiscord: async () => null,
      onDeviceCode: async () => () => {},
      login: () => new Promise(() => {}),
    } as unknown as AccountAdapter;
    controller = new AuthController(adapter);
  });
  afterEach(() => switching.resolve(null));

  async function show(onResolveMismatch = () => {}) {
    render(
      <AuthProvider controller={controller}>
        <AccountPage onResolveMismatch={onResolveMismatch} />
      </AuthProvider>,
    );
    await act(flush);
  }
  const row = (label: string) => screen.getByRole("rowheader", { name: label }).closest("[role=row]") as HTMLElement;
  const rowText = (label: string) =>
    within(row(label))
      .getAllByRole("cell")
      .map((c) => c.textContent);
  const buttons = () => within(screen.getByRole("table", { name: "연결" })).getAllByRole("button") as HTMLButtonElement[];

  it("shows the member and the three connections with their chips", async () => {
    await show();
    expect(screen.getByRole("heading", { name: "스티브" })).toBeTruthy();
    expect(screen.getByText("@steve")).toBeTruthy();
    expect(screen.getByText("개척자")).toBeTruthy();
    expect(screen.getByText("1,200")).toBeTruthy();
    expect(rowText("Discord")).toEqual(["스티브", "연결됨", "로그아웃"]);
    expect(rowText("Microsoft")).toEqual(["QvSteve0f3c…e2a4", "연결됨", "로그아웃계정 변경"]);
    expect(rowText("화이트리스트")).toEqual(["", "승인", ""]);
  });

  it("nothing shows without an identity", async () => {
    whoami = null;
    await show();
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("while 계정 변경 runs every button of the table waits", async () => {
    await show();
    fireEvent.click(screen.getByRole("button", { name: "계정 변경" }));
    await act(flush);
    const actions = buttons().filter((b) => b.getAttribute("aria-label") !== "UUID 복사");
    expect(actions.map((b) => [b.textContent, b.disabled])).toEqual([
      ["로그아웃", true],
      ["로그아웃", true],
      ["계정 변경", true],
    ]);
  });

  it.each<[string, Identity, string, (c: AuthController) => unknown]>([
    ["match: 로그아웃 asks for the confirmation", MATCH, "로그아웃", (c) => expect(c.getState().msLogoutIntent).toBe(true)],
    ["match: 계정 변경 signs in anew", MATCH, "계정 변경", (c) => expect(c.transitionTo).toHaveBeenCalledWith("switch_ms_only")],
    ["no link: 연결 links", { ...MATCH, mismatchKind: "no_link", hasMcLink: false }, "연결", (c) => expect(c.beginLink).toHaveBeenCalledWith("auto-link")],
    ["not signed in: 로그인", { ...MATCH, mcUuid: null, mcUsername: null, expectedMcUsername: "QvSteve" }, "로그인", (c) => expect(c.transitionTo).toHaveBeenCalledWith("switch_ms_only")],
  ])("Microsoft row, %s", async (_, identity, label, check) => {
    whoami = identity;
    await show();
    vi.spyOn(controller, "transitionTo").mockResolvedValue();
    vi.spyOn(controller, "beginLink").mockResolvedValue();
    fireEvent.click(within(row("Microsoft")).getByRole("button", { name: label }));
    await act(flush);
    check(controller);
  });

  it("해결 brings the mismatch dialog back; the Microsoft row shows the other account", async () => {
    whoami = { ...MATCH, mismatchKind: "pair_mismatch", expectedMcUsername: "QvAlex" };
    const resolve = vi.fn();
    await show(resolve);
    expect(rowText("Microsoft").slice(0, 2)).toEqual(["QvSteve0f3c…e2a4", "다른 계정"]);
    fireEvent.click(screen.getByRole("button", { name: "해결" }));
    expect(resolve).toHaveBeenCalledTimes(1);
  });

  it("a failed action shows the account error line; 전체 로그아웃 logs out of everything", async () => {
    await show();
    (controller as unknown as { ipc: AccountAdapter }).ipc.logoutDiscord = () => Promise.reject("boom");
    fireEvent.click(within(row("Discord")).getByRole("button", { name: "로그아웃" }));
    await act(flush);
    expect(screen.getByRole("alert").textContent).toBe("계정 작업을 마치지 못했습니다.");
    fireEvent.click(screen.getByRole("button", { name: "전체 로그아웃" }));
    await act(flush);
    expect(controller.getState().core.kind).toBe("anon");
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("the player id chip copies the dashed id and reads 복사됨 for 2 s", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await show();
    vi.useFakeTimers();
    try {
      const chip = screen.getByRole("button", { name: "UUID 복사" });
      fireEvent.click(chip);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(writeText).toHaveBeenCalledWith("0f3c7a5e-9b2d-4c1a-a8e6-d3b7c5f1e2a4");
      expect(chip.textContent).toBe("복사됨");
      await act(() => vi.advanceTimersByTimeAsync(1999));
      expect(chip.textContent).toBe("복사됨");
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(chip.textContent).toBe("0f3c…e2a4");
    } finally {
      vi.useRealTimers();
    }
  });

  it("a first viewer load that failed offers 다시 시도 in the header, which loads it again", async () => {
    const good = viewer;
    viewer = null as unknown as Record<string, unknown>;
    vi.mocked(transport.invoke).mockImplementation((async (command: string) => {
      if (command === "fetch_launcher_viewer" && viewer) return viewer;
      throw "viewer 요청 실패: 연결 실패";
    }) as typeof transport.invoke);
    await show();
    const points = screen.getByText("포인트").previousElementSibling;
    expect(points?.textContent).toBe("—");
    expect(rowText("Discord")[0]).toBe("—");
    viewer = good;
    fireEvent.click(screen.getByRole("button", { name: "다시 시도" }));
    await act(flush);
    expect(screen.getByRole("heading", { name: "스티브" })).toBeTruthy();
  });
});
