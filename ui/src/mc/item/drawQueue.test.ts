// The icon draw queue: how much runs per turn, and in which order.
import { describe, expect, it } from "vitest";
import { DrawQueue } from "./drawQueue";

/** A clock whose steps each take `cost` ms and whose turns run only when the test says so. */
function fakeClock(cost: number) {
  let time = 0;
  const turns: (() => void)[] = [];
  return {
    clock: { now: () => time, later: (run: () => void) => void turns.push(run) },
    spend: () => (time += cost),
    pending: () => turns.length,
    turn: () => turns.shift()!(),
  };
}

describe("draw queue", () => {
  it.each<[number, number[]]>([
    [2, [3, 3, 1]], // 6 ms budget: three 2-ms steps per turn
    [10, [1, 1, 1, 1, 1, 1, 1]], // a step longer than the budget runs alone
    [0, [7]],
  ])("steps of %i ms run per turn as %j", async (cost, perTurn) => {
    const f = fakeClock(cost);
    const queue = new DrawQueue(f.clock, 6);
    const ran: number[] = [];
    const all = Array.from({ length: 7 }, (_, i) => queue.run(i, () => (f.spend(), ran.push(i), i)));
    expect([ran.length, f.pending()]).toEqual([0, 1]); // nothing runs in the task that asks
    const counts: number[] = [];
    while (f.pending() > 0) {
      const before = ran.length;
      f.turn();
      counts.push(ran.length - before);
    }
    expect(counts).toEqual(perTurn);
    expect(await Promise.all(all)).toEqual([0, 1, 2, 3, 4, 5, 6]);
  });

  it("runs waiting steps by position, keeps asking order among equals, and passes errors on", async () => {
    const f = fakeClock(0);
    const queue = new DrawQueue(f.clock, 6);
    const ran: string[] = [];
    const step = (name: string) => () => void ran.push(name);
    void queue.run(5, step("e"));
    void queue.run(2, step("b1"));
    const failed = queue.run(3, () => {
      throw new Error("lost context");
    });
    void queue.run(2, step("b2"));
    f.turn();
    await expect(failed).rejects.toThrow("lost context");
    expect(ran).toEqual(["b1", "b2", "e"]);
    expect(queue.size).toBe(0);
  });
});
