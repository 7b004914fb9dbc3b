import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { transport } from "../../core/ipc/transport";
import { GachaPanel } from "./GachaPanel";
import { costText, pityText, rateChips, resultRows } from "./gachaRules";

describe("gacha rules", () => {
  it.each([
    ["GOLD", 1000, "비용 골드 1,000"],
    ["GEM", 10, "비용 보석 10"],
    ["POINT", 1500, "비용 포인트 1,500"],
    ["WOOD", 3, "비용 포인트 3"],
  ])("a %s cost of %d reads %s", (costType, costAmount, text) => {
    expect(costText({ costType, costAmount })).toBe(text);
  });

  it("reads the pity ceiling grouped", () => {
    expect(pityText(1200)).toBe("천장 1,200회");
  });

  it("chips the rates above 0 in the server's order, unknown grades in the common colour", () => {
    const chips = rateChips([
      { rarity: "N", probability: 80 },
      { rarity: "SSR", probability: 0.6 },
      { rarity: "SR", probability: 12.5 },
      { rarity: "R", probability: 0 },
      { rarity: "UR", probability: 33.333 },
    ]);
    expect(chips).toEqual([
      { className: "lcr-rarity lcr-rarity--common", text: "노말 80%" },
      { className: "lcr-rarity lcr-rarity--legendary", text: "울트라레어 0.6%" },
      { className: "lcr-rarity lcr-rarity--epic", text: "슈퍼레어 12.5%" },
      { className: "lcr-rarity lcr-rarity--common", text: "UR 33.33%" },
    ]);
  });

  it("gives one result row per result, in the answer's order, with the rarity code", () => {
    const r = (rewardName: string, rarity: string, isPity: boolean) => ({ itemId: rewardName, rewardName, rarity, isPity });
    expect(resultRows([r("낡은 검", "SSR", true), r("돌", "N", false), r("돌", "N", false)])).toEqual([
      { name: "낡은 검", rarity: "SSR", pity: true },
      { name: "돌", rarity: "N", pity: false },
      { name: "돌", rarity: "N", pity: false },
    ]);
  });
});

describe("GachaPanel", () => {
  afterEach(() => vi.restoreAllMocks());

  it("holds a pool's buttons at 뽑는 중… until its pull answers; other pools stay open; the results stay", async () => {
    const pulls: { args: unknown; answer: (v: unknown) => void }[] = [];
    const pool = (id: string) => ({ id, name: id, description: null, costType: "GEM", costAmount: 10, pityCount: 90, rarityRates: [] });
    vi.spyOn(transport, "invoke").mockImplementation((async (command: string, args?: Record<string, unknown>) => {
      if (command === "fetch_gacha_pools") return [pool("summer"), pool("winter")];
      if (command === "fetch_mc_wallet") return { mcPlayerUuid: "x", gold: 1000, gem: 42, points: null };
      if (command === "pull_gacha") return new Promise<unknown>((answer) => pulls.push({ args, answer }));
      throw new Error(command);
    }) as typeof transport.invoke);
    render(<GachaPanel />);
    await act(async () => {});
    const buttons = () => screen.getAllByRole("button").map((b) => `${b.textContent}${(b as HTMLButtonElement).disabled ? "×" : ""}`);
    fireEvent.click(screen.getAllByText("10회")[0]);
    fireEvent.click(screen.getAllByText("뽑는 중…")[1]);
    expect(pulls.map((p) => p.args)).toEqual([{ poolId: "summer", count: 10 }]);
    expect(buttons()).toEqual(["뽑는 중…×", "뽑는 중…×", "1회", "10회"]);

    fireEvent.click(screen.getByText("1회"));
    expect(buttons()).toEqual(["뽑는 중…×", "뽑는 중…×", "뽑는 중…×", "뽑는 중…×"]);
    const result = (rewardName: string) => ({ itemId: "i", rewardType: "ITEM", rewardRefId: "r", rewardName, rarity: "SSR", isPity: false });
    await act(async () => pulls[1].answer({ poolId: "winter", count: 1, results: [result("눈송이")] }));
    expect(buttons()).toEqual(["뽑는 중…×", "뽑는 중…×", "1회", "10회", "확인"]);
    await act(async () => pulls[0].answer({ poolId: "summer", count: 10, results: [result("여름 검"), result("조개")] }));
    expect(screen.getByLabelText("뽑기 결과").textContent).toBe("여름 검SSR조개SSR");
    fireEvent.click(screen.getByText("확인"));
    expect(screen.queryByText("뽑기 결과")).toBeNull();
  });
});
