import { describe, expect, it } from "vitest";
import { TEXT_LIMITS, flattenText, parseTextComponent, plainText } from "./components";
import { itemTooltipLines } from "./item";
import { createLanguage, EMPTY_LANGUAGE, romanNumeral } from "./language";
import { obfuscateText, runStyle, shadowColor } from "./runStyle";
import { formatTemplate } from "./template";

// Runs written compactly: text, colour and the flags that are set.
const short = (value: Parameters<typeof flattenText>[0], options: Parameters<typeof flattenText>[1] = {}) =>
  flattenText(value, options).map((r) => {
    const flags = (["bold", "italic", "underlined", "strikethrough", "obfuscated"] as const).filter((f) => r[f]);
    return [r.text, r.color.toString(16).padStart(6, "0"), ...flags].join(" ");
  });

describe("formatted text", () => {
  it.each<[string, string, string[], Parameters<typeof flattenText>[1]?]>([
    ["colour then bold", "§cRed §lBold", ["Red  ff5555", "Bold ff5555 bold"]],
    ["a colour code drops bold", "§lA§cB", ["A ffffff bold", "B ff5555"]],
    ["upper-case codes", "§CRed§LX", ["Red ff5555", "X ff5555 bold"]],
    ["hex colour", "§x§F§F§0§0§0§0Hi", ["Hi ff0000"]],
    ["short hex: x dropped, §F acts as white", "§x§F§FHi", ["Hi ffffff"]],
    ["unknown code", "§zAB", ["AB ffffff"]],
    ["trailing section sign", "AB§", ["AB§ ffffff"]],
    ["reset", "§6§lgold§rplain", ["gold ffaa00 bold", "plain ffffff"]],
    ["every format code", "§kk§ll§mm§nn§oo", ["k ffffff obfuscated", "l ffffff bold obfuscated", "m ffffff bold strikethrough obfuscated", "n ffffff bold underlined strikethrough obfuscated", "o ffffff bold italic underlined strikethrough obfuscated"]],
    ["JSON with an inheriting child", '{"text":"a","color":"gold","extra":[{"text":"b","bold":true}]}', ["a ffaa00", "b ffaa00 bold"]],
    ["JSON list: the first is the parent", '["a",{"text":"b","color":"red"}]', ["a ffffff", "b ff5555"]],
    ["reset takes the caller's colour", '{"text":"x","color":"reset"}', ["x 404040"], { color: 0x404040 }],
    ["an unknown colour inherits", '{"text":"x","color":"#12345","extra":[{"text":"y","color":"nope"}]}', ["xy ffffff"]],
    ["a hex colour in JSON, any case", '{"text":"x","color":"#aBcDeF"}', ["x abcdef"]],
    ["explicit false beats the parent", '{"text":"a","bold":true,"extra":[{"text":"b","bold":false}]}', ["a ffffff bold", "b ffffff"]],
    ["equal neighbours merge", '["",{"text":"a","color":"red"},{"text":"b","color":"red"}]', ["ab ff5555"]],
    ["invalid JSON is shown as written", '{"text":"a"', ['{"text":"a" ffffff']],
    ["a JSON string", '"§cplain"', ["§cplain ffffff"]],
    ["numbers and booleans", "[1,true]", ["1true ffffff"]],
    ["an empty list", "[]", []],
    ["italic from the caller", "x", ["x ffffff italic"], { italic: true }],
    ["translate with arguments", '{"translate":"k","with":["A",{"text":"B","color":"red"}]}', ["B got A ffffff"], { translate: (k) => (k === "k" ? "%2$s got %1$s" : null) }],
    ["an unknown key shows itself", '{"translate":"item.unknown"}', ["item.unknown ffffff"]],
    // the code is read by code point: a character outside the BMP is consumed whole, never half of it
    ["a code outside the BMP", "§\u{1F600}A§c\u{1F600}", ["A ffffff", "\u{1F600} ff5555"]],
    ["a code outside the BMP keeps the style", "§l§\u{10400}B", ["B ffffff bold"]],
  ])("%s", (_name, input, want, options) => {
    expect(short(input, options)).toEqual(want);
  });

  it("JSON nested deeper than the limit keeps its plain text", () => {
    const deep = '{"bold":true,"extra":['.repeat(2000) + '{"text":"core","color":"red"}' + "]}".repeat(2000);
    expect(flattenText(deep).map((r) => [r.text, r.color, r.bold])).toEqual([["core", 0xffffff, true]]);
    const n = 100000;
    expect(plainText("[".repeat(n) + '"x"' + "]".repeat(n))).toBe("x");
  });

  it("long texts are cut to the size limit and many runs join the last one", () => {
    const many = Array.from({ length: 2000 }, (_, i) => `§${"0123456789abcdef"[i % 16]}x`).join("");
    const runs = flattenText(many);
    expect(runs).toHaveLength(TEXT_LIMITS.runs);
    expect(runs.map((r) => r.text).join("")).toBe("x".repeat(2000));
    const huge = JSON.stringify({ text: "가".repeat(TEXT_LIMITS.source + 10), color: "red" });
    expect(parseTextComponent(huge)).toEqual({ text: "가".repeat(TEXT_LIMITS.chars) });
    expect(plainText("§c" + "a".repeat(TEXT_LIMITS.source))).toHaveLength(TEXT_LIMITS.chars);
    const template = { text: "", translate: "t", with: Array.from({ length: 50 }, () => "y".repeat(1000)) };
    expect(plainText(template, { translate: () => "%s".repeat(50) })).toHaveLength(TEXT_LIMITS.chars);
  });
});

describe("templates, numerals, obfuscation and run styles", () => {
  it.each<[string, unknown[], string]>([
    ["%2$s-%1$s", ["a", "b"], "b-a"],
    ["%s %s", ["a"], "a "],
    ["100%%", [], "100%"],
    ["%s, %1$s, %s", ["a", "b"], "a, a, b"],
    ["%d개", [3], "3개"],
  ])("%s", (template, args, want) => {
    expect(formatTemplate(template, args)).toBe(want);
  });

  it.each([
    [4, "IV"],
    [3999, "MMMCMXCIX"],
    [4000, "4000"],
    [0, "0"],
    [14, "XIV"],
  ])("level %i reads %s", (n, want) => {
    expect(romanNumeral(n)).toBe(want);
  });

  it("obfuscation is fixed, keeps white space and varies by position", () => {
    const a = obfuscateText("aa 가");
    expect(a).toBe(obfuscateText("aa 가"));
    expect(a[2]).toBe(" ");
    expect(a[0]).not.toBe(a[1]);
    expect([...a].every((c) => /[A-Za-z0-9 ]/.test(c))).toBe(true);
  });

  it("shadows are a quarter of the colour; bold adds a copy, letter spacing and a second shadow", () => {
    expect(shadowColor(0xffffff)).toBe(0x3f3f3f);
    expect(shadowColor(0xff5555)).toBe(0x3f1515);
    const base = { text: "x", color: 0xff5555, bold: true, italic: true, underlined: true, strikethrough: true, obfuscated: false };
    expect(runStyle(base, { shadow: true, outline: false })).toEqual({
      color: "#FF5555",
      textShadow:
        "calc(var(--gui) * 1) 0 0 #FF5555, calc(var(--gui) * 1) calc(var(--gui) * 1) 0 #3F1515, calc(var(--gui) * 2) calc(var(--gui) * 1) 0 #3F1515",
      letterSpacing: "calc(var(--gui) * 1)",
      fontStyle: "italic",
      textDecorationLine: "underline line-through",
    });
    const plain = { ...base, bold: false, italic: false, underlined: false, strikethrough: false };
    expect(runStyle(plain, { shadow: false, outline: false })).toEqual({ color: "#FF5555" });
    expect(runStyle(plain, { shadow: true, outline: true }).textShadow?.toString().split(", ")).toHaveLength(4);
  });
});

describe("item tooltips", () => {
  const lines = (item: Parameters<typeof itemTooltipLines>[0], lang = EMPTY_LANGUAGE) =>
    itemTooltipLines(item, lang).map((l) => short(l).join(" | "));

  it("without a dictionary: humanised names, Roman levels, single-level and curse enchantments", () => {
    expect(
      lines({
        id: "minecraft:diamond_sword",
        count: 1,
        enchantments: [
          { id: "sharpness", level: 5 },
          { id: " Minecraft:Mending ", level: 1 },
          { id: "minecraft:vanishing_curse", level: 1 },
        ],
        maxDamage: 250,
        damage: 10,
      }),
    ).toEqual(["Diamond Sword 55ffff", "Sharpness V aaaaaa", "Mending aaaaaa", "Vanishing Curse ff5555", "내구도: 240 / 250 ffffff"]);
  });

  it("leaves out enchantments without a text id or a numeric level", () => {
    const enchantments = [null, { id: "sharpness", level: 5 }, { id: 3, level: 1 }, { id: "mending" }, "unbreaking"];
    expect(lines({ id: "diamond_sword", count: 1, enchantments: enchantments as never })).toEqual(["Diamond Sword 55ffff", "Sharpness V aaaaaa"]);
  });

  it("Korean names, a formatted custom name and the rarity colours", () => {
    const ko = createLanguage({
      "item.minecraft.diamond_sword": "다이아몬드 검",
      "block.minecraft.stone": "돌",
      "enchantment.minecraft.sharpness": "날카로움",
      "enchantment.level.5": "V",
      "item.durability": "내구도: %s / %s",
    });
    expect(lines({ id: "diamond_sword", count: 1, enchantments: [{ id: "sharpness", level: 5 }] }, ko)).toEqual([
      "다이아몬드 검 55ffff",
      "날카로움 V aaaaaa",
    ]);
    expect(lines({ id: "stone", count: 1, rarity: "epic", enchantments: [{ id: "unbreaking", level: 2 }] }, ko)[0]).toBe("돌 ff55ff");
    expect(lines({ id: "stone", count: 1, rarity: "uncommon" }, ko)).toEqual(["돌 ffff55"]);
    expect(lines({ id: "stone", count: 1, rarity: "mythic" as never }, ko)).toEqual(["돌 ffffff"]);
    expect(lines({ id: "stone", count: 1, customName: "§6§l전설의 §r돌", damage: 0, maxDamage: 10 }, ko)).toEqual([
      "전설의  ffaa00 bold italic | 돌 ffffff italic",
    ]);
  });
});
