// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Identity } from "../auth/controller";
import { NETWORK_SENTENCE } from "../text/errorText";
import { BACKDROPS, pickBackdrop } from "./backdrops";
import { ACCOUNT_FALLBACK, LAUNCH_FALLBACK, type PlayInput, type PlayView, derivePlayView, progressPercent } from "./derivePlayView";
import { logRowText, logWindow } from "./logWindow";
import { formatElapsed, formatLineCount, logAsText } from "./playText";
import { faceColour, faceOf, statusChip, summariseStatus } from "./serverStatus";
import { preselect } from "./useProfileChoice";

const matched: Identity = { discordId: "d1", mcUuid: "u1", mcUsername: "Steve", mismatchKind: "match", whitelisted: true };
const base: PlayInput = {
  authKind: "ready",
  identity: matched,
  authError: null,
  gate: null,
  ui: "idle",
  step: null,
  fraction: 0,
  stepStarted: false,
  runningSince: null,
  error: null,
  stateDetail: "",
  profileReady: true,
};
const closed = { status: "maintenance", reason: "closed", message: null };
const policy = { status: "maintenance", reason: "policy", message: "서버 점검 중입니다" };
const recommend = { status: "recommend_update", latest: "0.2.0" };
const start = (disabled = false) => ({ kind: "start" as const, disabled });

// Each case also meets the conditions of rows further down, so that the order itself is tested.
const rows: Array<[string, Partial<PlayInput>, string, Partial<PlayView>]> = [
  ["closed maintenance wins over a running game", { gate: closed, ui: "running", runningSince: 5, authError: "x" }, "maintenance_closed", { main: { kind: "fullscreen" }, aside: "none" }],
  ["a forced update", { gate: { status: "force_update" }, ui: "running", identity: null }, "force_update", { main: { kind: "fullscreen" } }],
  ["no identity", { gate: policy, identity: null, ui: "running" }, "login_pending", { main: { kind: "fullscreen" } }],
  ["ms_pending without an identity", { authKind: "ms_pending", identity: null }, "login_pending", {}],
  ["discord_pending with an identity", { authKind: "discord_pending", ui: "running" }, "login_pending", {}],
  ["a running game under policy maintenance", { gate: policy, authKind: "ms_pending", ui: "running", runningSince: 1234, error: "e" }, "running", { main: { kind: "running", since: 1234 }, aside: "log", stageChips: [] }],
  ["the Java step done", { ui: "launching", error: "e" }, "launching", { main: { kind: "progress", label: "실행 준비", percent: 100, step: 4, steps: 4 } }],
  ["checking before any report", { ui: "checking", error: "e" }, "transfer", { main: { kind: "progress", label: "콘텐츠 받는 중", percent: null, step: 2, steps: 4 } }],
  ["a counted game-file report", { ui: "downloading", step: "game", fraction: 0.456, stepStarted: true }, "transfer", { main: { kind: "progress", label: "게임 파일 받는 중", percent: 46, step: 3, steps: 4 } }],
  ["the account check", { ui: "verifying", error: "e", authError: "a" }, "verifying", { main: { kind: "progress", label: "계정 확인 중", percent: null, step: 1, steps: 4 } }],
  ["a held launch failure", { error: "실행 실패: 게임이 비정상 종료(코드 1)", authError: "a", gate: policy }, "play_error", { main: { kind: "error", message: LAUNCH_FALLBACK }, aside: "log" }],
  ["a launch refused for a pair mismatch is no network failure", { error: "인증 실패: 계정 페어 불일치 — 내가 방금 로그인한 MC UUID a1 ≠ Discord 에 연결된 MC UUID b2" }, "play_error", { main: { kind: "error", message: LAUNCH_FALLBACK } }],
  ["a launch whose connection dropped", { error: "인증 실패: whoami: 연결 끊김 (connection lost): Failure when receiving data from the peer" }, "play_error", { main: { kind: "error", message: NETWORK_SENTENCE } }],
  ["a state error with a network detail", { ui: "error", stateDetail: "request timed out" }, "play_error", { main: { kind: "error", message: NETWORK_SENTENCE } }],
  ["an account error", { authError: "whoami failed", gate: policy, authKind: "ms_pending" }, "play_error", { main: { kind: "error", message: ACCOUNT_FALLBACK } }],
  ["policy maintenance", { gate: policy, authKind: "ms_pending" }, "maintenance_policy", { main: { kind: "maintenance", message: "서버 점검 중입니다" }, stageChips: [{ label: "점검 중", tone: "warn" }], dimStage: true }],
  ["a relink's Microsoft sign-in", { authKind: "ms_pending", gate: recommend, identity: { ...matched, mismatchKind: "pair_mismatch" } }, "need_ms", { main: { kind: "ms_login", pending: true, steps: [{ label: "Discord", tone: "ok" }, { label: "Microsoft", tone: "info" }, { label: "입장", tone: "default" }] } }],
  ["a pair mismatch", { authKind: "mismatch", identity: { ...matched, mismatchKind: "pair_mismatch", whitelisted: false } }, "pair_mismatch", { main: { kind: "resolve_mismatch" }, stageChips: [{ label: "계정 불일치", tone: "warn" }] }],
  ["no linked Minecraft account", { authKind: "mismatch", identity: { ...matched, mismatchKind: "no_link", whitelisted: false } }, "need_ms", { main: { kind: "ms_login", pending: false, steps: expect.any(Array) } }],
  ["an identity without mcUuid", { identity: { ...matched, mcUuid: "" } }, "need_ms", {}],
  ["waiting for the whitelist", { gate: recommend, identity: { ...matched, whitelisted: false } }, "whitelist_pending", { main: start(), aside: "more", stageChips: [{ label: "승인 대기", tone: "warn" }] }],
  ["whitelisted absent is not pending", { gate: recommend, identity: { discordId: "d1", mcUuid: "u1" } }, "recommend_update", { main: start(), aside: "more", stageChips: [] }],
  ["ready", { gate: { status: "ok" } }, "ready", { main: start(), aside: "more", stageChips: [], dimStage: false }],
  ["ready without a listed profile", { profileReady: false }, "ready", { main: start(true) }],
];

describe("derivePlayView", () => {
  it.each(rows)("%s", (_, patch, row, view) => {
    const v = derivePlayView({ ...base, ...patch });
    expect(v.row).toBe(row);
    expect(v).toMatchObject(view);
  });

  it("covers all sixteen rows (fourteen row names)", () => {
    expect(new Set(rows.map(([, , row]) => row)).size).toBe(14);
  });
});

describe("texts", () => {
  it.each([
    [0, 0],
    [0.004, 0],
    [0.005, 1],
    [0.456, 46],
    [0.995, 100],
    [1.7, 100],
    [-1, 0],
    [Number.NaN, 0],
  ])("progress %d → %d %%", (fraction, percent) => {
    expect(progressPercent(fraction)).toBe(percent);
  });

  it.each([
    [0, "0:00"],
    [-5000, "0:00"],
    [59_000, "0:59"],
    [59_999, "0:59"],
    [600_000, "10:00"],
    [3_600_000, "1:00:00"],
    [3_600_000 * 12 + 61_000, "12:01:01"],
  ])("elapsed %d ms → %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it("counts and copies the log", () => {
    expect(formatLineCount(1234)).toBe("1,234줄");
    expect(logAsText([{ level: "info", line: "a" }, { level: "warn", line: "b" }])).toBe("[info] a\n[warn] b");
    expect([logRowText("info", "x"), logRowText("warn", "x"), logRowText("error", "x"), logRowText("debug", "x")]).toEqual(["· x", "▲ x", "✖ x", "x"]);
  });
});

describe("the log list's window", () => {
  it.each<[number, number, number, [number, number]]>([
    [0, 196, 0, [0, 0]],
    [0, 196, 5000, [0, 35]],
    [18 * 100, 196, 5000, [88, 123]],
    [18 * 4990, 196, 5000, [4978, 5000]],
    [0, 280, 10, [0, 10]],
  ])("scrolled %d in %d px of %d lines", (top, height, count, window) => {
    expect(logWindow(top, height, count)).toEqual(window);
  });
});

describe("server status", () => {
  const now = Date.parse("2026-12-14T12:00:00Z");
  const ago = (s: number) => new Date(now - s * 1000).toISOString();
  const people = { members: [], avatarGuildId: null };
  it.each([
    ["a heartbeat 90 s old is fresh", [{ onlineCount: 3, maxPlayers: 20, lastHeartbeatAt: ago(90) }], "3 / 20", true],
    ["one 91 s old is not", [{ onlineCount: 3, maxPlayers: 20, lastHeartbeatAt: ago(91) }], "꺼짐", false],
    ["counts summed over servers", [{ onlineCount: 3, maxPlayers: 20, lastHeartbeatAt: ago(1) }, { maxPlayers: 30 }], "3 / 50", true],
    ["a server without a maximum", [{ onlineCount: 4, maxPlayers: 20, lastHeartbeatAt: ago(1) }, { onlineCount: 1 }], "5", true],
    ["no servers", [], "꺼짐", false],
  ])("%s", (_, servers, label, live) => {
    expect(statusChip(summariseStatus(servers, people, now))).toEqual({ label, live });
  });

  it("labels the other states", () => {
    expect(statusChip({ kind: "unknown" })).toEqual({ label: "상태 모름", live: false });
    expect(statusChip({ kind: "loading" })).toEqual({ label: "확인 중", live: false });
  });

  it("names and colours the faces", () => {
    const linked = (u: object) => faceOf({ uuid: "x", username: "mc", linkedUser: u }, "g1");
    expect(linked({ discordId: "d", nickname: "", globalName: "G", username: "u" }).name).toBe("");
    expect(linked({ discordId: "d", nickname: null, globalName: "G", username: "u" }).name).toBe("G");
    expect(linked({ discordId: "d" }).name).toBe("?");
    expect(linked({ discordId: "d", avatar: "a", guildAvatar: "b" }).source).toEqual({ discordId: "d", avatar: "a", guildAvatar: "b", avatarGuildId: "g1" });
    expect(faceOf({ uuid: "x", username: "Alex" }, "g1")).toEqual({ name: "Alex", source: null });
    // h = (h × 31 + c) mod 2^32 over the code units, then mod 6.
    expect(faceColour("")).toBe(0);
    expect(faceColour("a")).toBe(97 % 6);
    expect(faceColour("ab")).toBe((97 * 31 + 98) % 6);
    const long = "0f8e1c2d-3b4a-5968-7a6b-5c4d3e2f1a0b";
    let h = 0;
    for (const ch of long) h = (h * 31 + ch.charCodeAt(0)) % 2 ** 32;
    expect(faceColour(long)).toBe(h % 6);
  });
});

describe("backdrops and profiles", () => {
  it("never draws the last picture twice in a row", () => {
    for (const last of BACKDROPS) {
      for (const r of [0, 0.2, 0.5, 0.999, 1, 7, -3, Number.NaN]) expect(pickBackdrop(last.id, r).id).not.toBe(last.id);
    }
    expect(pickBackdrop(null, 1).id).toBe("aerial");
    expect(pickBackdrop("spawn-golden", Number.NaN).id).toBe("archipelago");
    expect(pickBackdrop("only", 0.5, [{ id: "only", url: "", focus: 50 }]).id).toBe("only");
  });

  it("preselects the remembered profile, else the only one", () => {
    const p = (slug: string) => ({ slug, displayName: slug, mcVersion: "1.21.1" });
    expect(preselect([p("a"), p("b")], "b")).toBe("b");
    expect(preselect([p("a"), p("b")], "gone")).toBe(null);
    expect(preselect([p("a")], null)).toBe("a");
    expect(preselect([p("a")], "gone")).toBe("a");
    expect(preselect([], "a")).toBe(null);
  });
});
