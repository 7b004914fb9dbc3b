// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  type RpgCharacter,
  characterNumbers,
  formatClearTime,
  isEmptyCharacter,
  nameMaps,
  nameOf,
  objectiveLine,
  percentOf,
  questTypeLabel,
  rankBadge,
  rewardChips,
  shownCountLine,
} from "./characterRules";

const character = (over: Partial<RpgCharacter> = {}): RpgCharacter => ({
  hasMcLink: true,
  skills: [],
  professions: [],
  professionSkills: [],
  equipment: [],
  accessories: [],
  ...over,
});

describe("character numbers", () => {
  it.each<[Partial<RpgCharacter>, string, number]>([
    [{}, "EXP 0 / 1", 0],
    [{ expInLevel: 5, expForLevel: 0 }, "EXP 5 / 1", 100],
    [{ expInLevel: 1 }, "EXP 1 / 1", 100],
    [{ expInLevel: 300, expForLevel: 200 }, "EXP 300 / 200", 100],
    [{ expInLevel: 1, expForLevel: 3 }, "EXP 1 / 3", 33],
    [{ expInLevel: 2, expForLevel: 3 }, "EXP 2 / 3", 67],
    [{ expInLevel: 1, expForLevel: 200 }, "EXP 1 / 200", 1],
    [{ expInLevel: 1, expForLevel: 8 }, "EXP 1 / 8", 13], // 12.5 rounds up
    [{ expInLevel: 12345, expForLevel: 100000 }, "EXP 12,345 / 100,000", 12],
  ])("%j: %s, %d %%", (over, text, percent) => {
    const n = characterNumbers(character(over));
    expect([n.expText, n.percent]).toEqual([text, percent]);
  });

  it("defaults the level to 1 and the points to 0", () => {
    expect(characterNumbers(character())).toMatchObject({ level: 1, statPoints: 0, skillPoints: 0 });
  });

  it.each<[Partial<RpgCharacter>, boolean]>([
    [{}, true],
    [{ rpgClass: "" }, true],
    [{ rpgClass: "warrior" }, false],
    [{ skills: [{ skillId: "slash", level: 1 }] }, false],
    [{ equipment: [{ slot: "weapon", equipmentId: "x" }] }, false],
    [{ accessories: [{ slot: "ring", accessoryId: "x" }], professions: [{ name: "광부", level: 1 }] }, true],
  ])("%j is empty: %s", (over, empty) => {
    expect(isEmptyCharacter(character(over))).toBe(empty);
  });
});

describe("catalogue names", () => {
  const maps = nameMaps({
    classes: [{ id: "warrior", displayName: "전사" }],
    advancedClasses: [],
    tertiaryClasses: [],
    equipment: [
      { id: "iron_sword", displayName: "철 검" },
      { id: "iron_sword", displayName: "강철 검" },
    ],
    accessories: [],
    skills: [{ id: "slash", displayName: "베기" }],
    professionSkills: [],
  });
  it.each<[keyof typeof maps, string | undefined, string | null]>([
    ["classes", "warrior", "전사"],
    ["classes", "mage", "mage"],
    ["equipment", "iron_sword", "강철 검"],
    ["skills", "slash", "베기"],
    ["skills", "toString", "toString"],
    ["accessories", "ring_of_x", "ring_of_x"],
    ["equipment", "", null],
    ["classes", undefined, null],
  ])("%s %j → %j", (list, id, name) => {
    expect(nameOf(maps[list], id)).toBe(name);
  });
});

describe("quests", () => {
  it.each<[number, number, boolean, string, number | null]>([
    [3, 4, true, "3/4", 75],
    [5, 4, true, "5/4", 100],
    [0, 0, true, "0/0", 0],
    [2, 0, true, "2/0", 100],
    [3, 4, false, "0/4", null],
  ])("progress %d of %d (active %s): %s, %j %%", (progress, required, active, amounts, percent) => {
    const line = objectiveLine({ type: "KILL", target: "minecraft:wolf", required, progress }, active);
    expect([line.amounts, line.percent]).toEqual([amounts, percent]);
  });

  it.each<[string, string | null, string]>([
    ["KILL", "minecraft:wolf", "처치 · minecraft:wolf"],
    ["REACH", null, "도달"],
    ["LEVEL", "", "레벨 달성"],
    ["FISH", "cod", "FISH · cod"],
  ])("objective %s %j reads %s", (type, target, text) => {
    expect(objectiveLine({ type, target, required: 1, progress: 0 }, true).text).toBe(text);
  });

  it.each<[string, string]>([
    ["MAIN", "메인"],
    ["GUILD", "길드"],
    ["EVENT", "EVENT"],
  ])("quest type %s reads %s", (type, label) => {
    expect(questTypeLabel(type)).toBe(label);
  });

  it("shows only rewards above 0, grouped", () => {
    expect(rewardChips({ rewardGold: 12000, rewardGem: 0, rewardExp: 10 })).toEqual([
      { label: "골드", value: "12,000" },
      { label: "EXP", value: "10" },
    ]);
  });
  it("percentOf clamps below 0", () => {
    expect(percentOf(-3, 4)).toBe(0);
  });
});

describe("dungeons", () => {
  it.each<[number, string]>([
    [83042, "1:23.042"],
    [62 * 60000 + 3004, "62:03.004"],
    [5, "0:00.005"],
    [59999, "0:59.999"],
    [60000, "1:00.000"],
    [0, "0:00.000"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatClearTime(ms)).toBe(text);
  });

  it.each<[number, string | null]>([
    [1, "ok"],
    [2, "info"],
    [3, "info"],
    [0, "info"],
    [4, null],
  ])("rank %d takes badge %j", (rank, badge) => {
    expect(rankBadge(rank)).toBe(badge);
  });
});

describe("screenshots", () => {
  it.each<[number, number, string | null]>([
    [60, 75, "최근 60장 표시 (총 75장)"],
    [12, 12, null],
    [0, 0, null],
  ])("%d of %d: %j", (shown, total, line) => {
    expect(shownCountLine(shown, total)).toBe(line);
  });
});
