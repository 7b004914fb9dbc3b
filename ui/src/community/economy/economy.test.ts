import { describe, expect, it } from "vitest";
import { type EconomyGoldFlow, barWidths, ratioBadge, ratioLabel } from "./economyRules";

const flow = (burnToMintRatio: number | null): EconomyGoldFlow => ({ windowDays: 7, burnToMintRatio });

describe("economy rules", () => {
  it.each([
    [null, "muted", "판정 보류", "소각/발행 비율"],
    [flow(null), "muted", "발행 없음 · 판정 보류", "최근 7일 소각/발행"],
    [flow(0.89), "warn", "0.89 · 발행 우세", "최근 7일 소각/발행"],
    [flow(0.9), "ok", "0.90 · 균형", "최근 7일 소각/발행"],
    [flow(1.1), "ok", "1.10 · 균형", "최근 7일 소각/발행"],
    [flow(1.11), "info", "1.11 · 소각 우세", "최근 7일 소각/발행"],
    [flow(1.234), "info", "1.23 · 소각 우세", "최근 7일 소각/발행"],
  ])("gold flow %o: %s %s", (f, tone, text, label) => {
    expect(ratioBadge(f)).toEqual({ tone, text });
    expect(ratioLabel(f)).toBe(label);
  });

  it.each([
    [[200, 121], [100, 61]],
    [[0, 0], [0, 0]],
    [[8, 1], [100, 13]], // 12.5 rounds up
    [[], []],
  ])("bands %o draw bars of %o percent", (counts, widths) => {
    expect(barWidths(counts)).toEqual(widths);
  });

  it("150,000 bands draw their bars, the largest full", () => {
    const counts = Array.from({ length: 150_000 }, (_, i) => (i === 70_000 ? 400 : i % 2 ? 1 : null));
    const widths = barWidths(counts);
    expect(widths).toHaveLength(150_000);
    expect([widths[0], widths[1], widths[70_000]]).toEqual([0, 0, 100]);
  });
});
