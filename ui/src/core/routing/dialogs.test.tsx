import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AppUpdate } from "../update/useAppUpdate";
import { ConfirmLinkDialog } from "./ConfirmLinkDialog";
import { MsLogoutDialog } from "./MsLogoutDialog";
import { UpdateDialog } from "./UpdateDialog";

const grid = () => [...document.querySelectorAll(".lcr-pair-name")].map((b) => b.textContent);

describe("account dialogs", () => {
  it("a relink shows the previous name → the new one and names the new one on its button", () => {
    const onConfirm = vi.fn();
    const props = { mode: "relink", discordDisplay: "큐보", mcUsername: "Steve", previousMcUsername: "Alex", onConfirm, onCancel: () => {} } as const;
    const { rerender } = render(<ConfirmLinkDialog {...props} />);
    expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("Minecraft 계정 변경");
    expect(grid()).toEqual(["Quorvane 계정큐보", "MinecraftAlex → Steve"]);
    fireEvent.click(screen.getByText("Steve로 변경"));
    expect(onConfirm).toHaveBeenCalled();
    rerender(<ConfirmLinkDialog {...props} mode="auto-link" mcUsername="" busy errorMessage="연동 실패" />);
    expect(grid()).toEqual(["Quorvane 계정큐보", "Minecraft—"]);
    expect(screen.getByText("처리 중…").closest("button")?.disabled).toBe(true);
    expect(screen.getByRole("alert").textContent).toBe("연동 실패");
  });

  it("the Microsoft logout names the kept link only when there is one", () => {
    const identity = { discordId: "1", mcUsername: "Steve", hasMcLink: true, expectedMcUsername: "Steve" };
    const { rerender } = render(<MsLogoutDialog identity={identity} onConfirm={() => {}} onCancel={() => {}} />);
    expect(grid()).toEqual(["이 PC 로그인 해제Steve", "Quorvane 연결 유지Steve"]);
    rerender(<MsLogoutDialog identity={{ ...identity, hasMcLink: false, mcUsername: null }} onConfirm={() => {}} onCancel={() => {}} />);
    expect(grid()).toEqual(["이 PC 로그인 해제—"]);
  });
});

describe("UpdateDialog", () => {
  const update = (state: AppUpdate["state"]): AppUpdate => ({
    state,
    checking: false,
    checkFailed: false,
    recheck: () => {},
    install: async () => {},
    dismiss: vi.fn(),
  });
  it.each<[AppUpdate["state"], string | null, string | null]>([
    [{ phase: "idle" }, null, null],
    [{ phase: "available", version: "0.2.0", notes: "" }, null, null],
    [{ phase: "downloading", version: "0.2.0", downloaded: 1_572_864 }, "업데이트 설치 중", "1.5MB"],
    [{ phase: "downloading", version: "0.2.0", downloaded: 5_242_880, total: 10_485_760 }, "업데이트 설치 중", "50% · 5.0MB / 10.0MB"],
    [{ phase: "ready", version: "0.2.0" }, "설치 완료", null],
    [{ phase: "error", message: "업데이트 설치에 실패했습니다." }, "업데이트 실패", null],
  ])("%o", (state, title, progress) => {
    render(<UpdateDialog update={update(state)} />);
    expect(document.querySelector("#lcr-update-title")?.textContent ?? null).toBe(title);
    expect(document.querySelector(".lcr-update-meta--small")?.textContent ?? null).toBe(progress);
    const indeterminate = !!document.querySelector(".lcr-update-progress-bar--indeterminate");
    expect(indeterminate).toBe(state.phase === "downloading" && !("total" in state));
  });

  it("closes only from its failure, with Escape", () => {
    const failed = update({ phase: "error", message: "x" });
    render(<UpdateDialog update={failed} />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(failed.dismiss).toHaveBeenCalledTimes(1);
  });
});
