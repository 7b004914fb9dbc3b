import { describe, expect, it } from "vitest";
import { type HudStats, buildHudModel } from "./hudModel";

const full: HudStats = { gameMode: "SURVIVAL", maxHealth: 20, health: 20, foodLevel: 20, armorPoints: 0, level: 0, xpProgress: 0 };
const states = (icons: { state: string }[]) => icons.map((i) => i.state[0]).join("");

describe("buildHudModel", () => {
  it("a healthy player: one heart row, food from the right, the bar below, no level", () => {
    const m = buildHudModel(full)!;
    expect([m.heartRows, m.heartRowStep, m.height, m.armor]).toEqual([1, 11, 15, null]);
    expect(m.hearts.icons.map((i) => [i.x, i.y])).toEqual(Array.from({ length: 10 }, (_, i) => [i * 8, 0]));
    expect(states(m.hearts.icons)).toBe("ffffffffff");
    expect(m.food.icons.map((i) => i.x)).toEqual([173, 165, 157, 149, 141, 133, 125, 117, 109, 101]);
    expect(m.food.box).toEqual({ x: 101, y: 0, width: 81, height: 9 });
    expect(m.xp).toEqual({ box: { x: 0, y: 10, width: 182, height: 5 }, progress: 0, level: null, levelY: 4 });
    expect(m.labels).toEqual({ armor: "방어 0", hearts: "체력 20 / 20", food: "허기 20 / 20", xp: "레벨 0 · 다음 레벨 0%" });
  });

  it.each<[string, Partial<HudStats>, (m: NonNullable<ReturnType<typeof buildHudModel>>) => unknown, unknown]>([
    ["health 19: the tenth heart is half", { health: 19 }, (m) => states(m.hearts.icons), "fffffffffh"],
    ["health 0: all empty", { health: 0 }, (m) => states(m.hearts.icons), "eeeeeeeeee"],
    ["health 7.2 counts as 8", { health: 7.2 }, (m) => states(m.hearts.icons), "ffffeeeeee"],
    ["food 6.5 counts as 7", { foodLevel: 6.5 }, (m) => states(m.food.icons), "fffheeeeee"],
    ["max health 40: two rows, step 10", { maxHealth: 40 }, (m) => [m.heartRowStep, m.hearts.icons[0].y, m.hearts.icons[10].y, m.hearts.box], [10, 10, 0, { x: 0, y: 0, width: 81, height: 19 }]],
    ["max health 0 counts as 1", { maxHealth: 0, health: 0 }, (m) => [m.hearts.icons.length, m.labels.hearts], [1, "체력 0 / 1"]],
    ["max health not a number counts as 1", { maxHealth: Number.NaN }, (m) => [m.hearts.icons.length, m.labels.hearts], [1, "체력 1 / 1"]],
    ["max health 1024: 52 rows at step 3", { maxHealth: 1024 }, (m) => [m.hearts.icons.length, m.heartRows, m.heartRowStep], [512, 52, 3]],
    ["armour 5: a row above the hearts", { armorPoints: 5 }, (m) => [states(m.armor!.icons), m.armor!.icons[0].y, m.hearts.icons[0].y], ["ffheeeeeee", 0, 10]],
    ["armour 30: twenty points drawn", { armorPoints: 30 }, (m) => [states(m.armor!.icons), m.labels.armor], ["ffffffffff", "방어 30"]],
    ["progress 0.5", { xpProgress: 0.5, level: 7 }, (m) => [m.xp.progress, m.xp.level, m.labels.xp], [91, 7, "레벨 7 · 다음 레벨 50%"]],
    ["progress 1", { xpProgress: 1 }, (m) => [m.xp.progress, m.labels.xp], [182, "레벨 0 · 다음 레벨 100%"]],
    ["progress beyond 1 and negative food", { xpProgress: 7, foodLevel: -3 }, (m) => [m.xp.progress, m.labels.food], [182, "허기 0 / 20"]],
  ])("%s", (_name, change, pick, want) => {
    expect(pick(buildHudModel({ ...full, ...change })!)).toEqual(want);
  });

  it.each([
    ["CREATIVE", false],
    ["SPECTATOR", false],
    ["ADVENTURE", true],
    ["SURVIVAL", true],
  ])("%s shows bars: %s", (gameMode, shown) => {
    expect(buildHudModel({ ...full, gameMode }) !== null).toBe(shown);
  });
});
