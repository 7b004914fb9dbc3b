import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import type { Snapshot } from "./inventoryRules";

const status = {
  prices: [
    { material: "DIAMOND", label: "다이아몬드", pointsPerUnit: 25 },
    { material: "IRON_INGOT", label: "철 주괴", pointsPerUnit: 2 },
  ],
  onlineServerId: "s1",
};
const snapshot = {
  serverId: "s1",
  inventory: [
    { slot: 0, type: "DIAMOND", amount: 3, plain: true },
    { slot: 1, type: "IRON_INGOT", amount: 10, plain: true },
  ],
} as unknown as Snapshot;

async function showPanel(over: Partial<typeof status> = {}) {
  vi.resetModules();
  const sent: unknown[] = [];
  const answers: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const { transport } = await import("../../core/ipc/transport");
  vi.spyOn(transport, "invoke").mockImplementation(((command: string, args: { items: unknown }) => {
    sent.push([command, args.items]);
    return new Promise((resolve, reject) => answers.push({ resolve: resolve as (v: unknown) => void, reject }));
  }) as typeof transport.invoke);
  const { SellPanel } = await import("./SellPanel");
  const settled = vi.fn();
  render(<SellPanel status={{ ...status, ...over }} snapshot={snapshot} onSettled={settled} />);
  return { sent, answers, settled };
}
const SLOW = 20_000;
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const qty = (label: string) => screen.getByRole("textbox", { name: `${label} 판매 수량` }) as HTMLInputElement;

it(
  "sells one line on its button, every control off until the answer, then shows the result and forgets the amounts",
  async () => {
    const { sent, answers, settled } = await showPanel();
    fireEvent.change(qty("철 주괴"), { target: { value: "1a2" } });
    expect(qty("철 주괴").value).toBe("10");
    fireEvent.change(qty("철 주괴"), { target: { value: "4" } });
    fireEvent.click(button("판매 · 8P"));
    expect(sent).toEqual([["sell_items", [{ material: "IRON_INGOT", amount: 4 }]]]);
    expect(button("판매 중…").disabled).toBe(true);
    expect(button("판매 · 75P").disabled).toBe(true);
    expect(button("다이아몬드 수량 감소").disabled).toBe(true);
    expect(qty("다이아몬드").disabled).toBe(true);
    await act(async () => answers[0].resolve({ lines: [{ label: "철 주괴", amount: 4 }], totalPoints: 8 }));
    expect(screen.getByRole("status").textContent).toBe("판매 완료 · 철 주괴 4개 · 8P");
    expect(qty("철 주괴").value).toBe("10");
    expect(settled).toHaveBeenCalledWith(true);
  },
  SLOW,
);

it(
  "shows a refusal as the backend words it and settles all the same",
  async () => {
    const { answers, settled } = await showPanel();
    fireEvent.click(button("판매 · 75P"));
    await act(async () => answers[0].reject("  접속 중인 서버에서만 판매할 수 있습니다  "));
    expect(screen.getByRole("alert").textContent).toBe("  접속 중인 서버에서만 판매할 수 있습니다  ");
    expect(button("판매 · 75P").disabled).toBe(false);
    expect(settled).toHaveBeenCalledWith(false);
  },
  SLOW,
);

it(
  "offers nothing to sell while the player is offline, and a cleared amount turns its button off",
  async () => {
    await showPanel({ onlineServerId: null as unknown as string });
    expect(screen.getAllByRole("button", { name: "미접속" }).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    cleanup();
    await showPanel();
    fireEvent.change(qty("다이아몬드"), { target: { value: "" } });
    expect(qty("다이아몬드").value).toBe("0");
    expect(button("판매 · 0P").disabled).toBe(true);
  },
  SLOW,
);
