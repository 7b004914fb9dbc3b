// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DEFAULT_FALLBACK, NETWORK_SENTENCE, toErrorText } from "./errorText";
import { formatSeoulDateTime } from "./format";
import { LINK_HINT } from "./shared";

describe("toErrorText", () => {
  it.each<[unknown, string | undefined, string]>([
    ["SQLSTATE 23505 duplicate key value violates unique constraint", "게임을 실행하지 못했습니다.", "게임을 실행하지 못했습니다."],
    ["unexpected token at position 7", undefined, DEFAULT_FALLBACK],
    ["인증 실패: hud/server-status 요청 실패: 시간 초과 (timed out): Timeout was reached", undefined, NETWORK_SENTENCE],
    ["Connection TIMEOUT", "x", NETWORK_SENTENCE],
    ["Request Timed Out", "x", NETWORK_SENTENCE],
    ["연결 실패 (connection failed): Couldn't connect to server", "x", NETWORK_SENTENCE],
    ["인증 실패: whoami: 연결 끊김 (connection lost): Failure when receiving data from the peer", "x", NETWORK_SENTENCE],
    [NETWORK_SENTENCE, "x", NETWORK_SENTENCE],
    // 연결 alone names an account link, not the network: the account texts keep their fallback.
    ["이미 다른 마인크래프트 계정(Steve)과 연결되어 있습니다", "x", "x"],
    ["인증 실패: 계정 페어 불일치 — 내가 방금 로그인한 MC UUID a1 ≠ Discord 에 연결된 MC UUID b2", "게임을 실행하지 못했습니다.", "게임을 실행하지 못했습니다."],
    [new Error("Failed to fetch"), "x", NETWORK_SENTENCE],
    [new Error("boom"), "계정 작업을 마치지 못했습니다.", "계정 작업을 마치지 못했습니다."],
    [42, "x", "x"],
    [null, undefined, DEFAULT_FALLBACK],
    ["network " + "detail", undefined, NETWORK_SENTENCE],
    [Object.create(null), "x", "x"],
    [Object.assign(Object.create(null), { message: "network down" }), undefined, DEFAULT_FALLBACK],
    [{ toString: () => { throw new Error("network"); } }, "x", "x"],
  ])("%o → %s", (error, fallback, message) => {
    expect(toErrorText(error, fallback)).toEqual({ message });
  });
});

describe("formatSeoulDateTime", () => {
  it.each<[string | number | null | undefined, Intl.DateTimeFormatOptions | undefined, string]>([
    [null, undefined, "-"],
    [undefined, undefined, "-"],
    ["", undefined, "-"],
    ["not a date", undefined, "-"],
    ["2025-01-01T15:30:00Z", { month: "numeric", day: "numeric" }, "1. 2."],
    [Date.UTC(2025, 0, 1, 15, 30), { month: "numeric", day: "numeric" }, "1. 2."],
    ["2025-06-30T14:59:00Z", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }, "23:59"],
    ["2025-06-30T14:59:00Z", { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone: "UTC" }, "14:59"],
  ])("%o", (value, options, text) => {
    expect(formatSeoulDateTime(value, options)).toBe(text);
  });
});

it("the link hint names the places in one sentence", () => {
  expect(LINK_HINT).toBe(
    "게임에서 /link 로 받은 연동 코드를 Discord /봇 → 마크 → 「계정 연동」 또는 사이트 「마인크래프트 → 계정 연동」 에 넣어 계정을 연결한 뒤 게임에 한 번 접속해 주세요.",
  );
});
