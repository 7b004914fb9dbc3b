// The kit's widgets in jsdom: which look each takes from the sprites it finds, and their markup rules.
import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearPageCaches } from "./asset/assetClient";
import { McHud } from "./hud/McHud";
import { buildHudModel } from "./hud/hudModel";
import { McButton } from "./panel/McButton";
import { McPanel, panelProperties } from "./panel/McPanel";
import { McText } from "./text/McText";
import { McTooltip } from "./text/McTooltip";
import { McGuiContext } from "./context/McGuiContext";
import { EMPTY_LANGUAGE } from "./text/language";
import { installFakeScheme, nineSlice, spritePath } from "./testing/fakeScheme";

const files = new Map<string, unknown>();
let scheme: ReturnType<typeof installFakeScheme>;
beforeEach(() => {
  clearPageCaches();
  scheme = installFakeScheme(files);
});
afterEach(() => {
  scheme.remove();
  files.clear();
});

const jar = (children: ReactNode) => (
  <McGuiContext.Provider value={{ material: "jar", scale: 2, cssPerGuiPx: 2, lang: EMPTY_LANGUAGE }}>{children}</McGuiContext.Provider>
);
async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
}
function button(id: string, meta: unknown = nineSlice(200, 20, 3)) {
  files.set(spritePath(id), [200, 20]);
  files.set(spritePath(id) + ".mcmeta", meta);
}

describe("McButton", () => {
  it.each<[string, () => void, string]>([
    ["all three nine-slice sprites", () => ["widget/button", "widget/button_highlighted", "widget/button_disabled"].forEach((s) => button(s)), "mc-button mc-button--jar"],
    ["two of the three", () => ["widget/button", "widget/button_highlighted"].forEach((s) => button(s)), "mc-button mc-button--approx"],
    ["one that stretches", () => {
      button("widget/button");
      button("widget/button_highlighted");
      button("widget/button_disabled", { gui: { scaling: { type: "stretch" } } });
    }, "mc-button mc-button--approx"],
  ])("%s", async (_name, arrange, want) => {
    arrange();
    const { container } = render(jar(<McButton label="구매" />));
    await settle();
    const el = container.querySelector("button")!;
    expect(el.className).toBe(want);
    expect(el.type).toBe("button");
    expect(el.style.getPropertyValue("--mc-btn-hi-width") !== "").toBe(want.endsWith("jar"));
  });

  it("a disabled label is grey", async () => {
    const { container } = render(<McButton label="구매" disabled />);
    expect((container.querySelector(".mc-text span") as HTMLElement).style.color).toBe("rgb(160, 160, 160)");
  });
});

describe("McPanel", () => {
  it("a title names the section; without one the given label does", async () => {
    const { container } = render(
      <>
        <McPanel title="§l가방" aria-label="무시됨" />
        <McPanel aria-label="상점" />
      </>,
    );
    const [titled, bare] = container.querySelectorAll("section");
    expect(titled.getAttribute("aria-label")).toBeNull();
    expect(titled.querySelector("h2.mc-panel__title")?.textContent).toBe("가방");
    expect(bare.getAttribute("aria-label")).toBe("상점");
    expect(bare.className).toBe("mc-panel mc-panel--approx");
  });

  it.each([
    [4, 256, "calc(var(--gui) * 4)"],
    [8, 512, "calc(var(--gui) * 4)"],
  ])("a border of %i texels on a %i-texel background is 4 GUI pixels", async (border, size, want) => {
    const props = panelProperties({
      url: "data:image/png;base64,AA==",
      frame: { width: 176, height: 166, border, fill: 0xc6c6c6 },
      texelsPerGuiPx: size / 256,
    });
    expect(props["--mc-panel-border"]).toBe(want);
    expect(props["--mc-panel-image"]).toBe(`url("data:image/png;base64,AA==") ${border} / ${want} / 0 stretch`);
    expect(props["--mc-panel-fill-jar"]).toBe("#C6C6C6");
  });
});

describe("text and tooltips", () => {
  it("outside text is written as text, never as markup", async () => {
    const evil = '<img src=x onerror="alert(1)">';
    const { container } = render(
      <>
        <McText value={`§c${evil}`} />
        <McTooltip item={{ id: "stone", count: 1, customName: JSON.stringify({ text: evil, color: "red" }) }} />
      </>,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe(evil + evil);
  });

  it("an empty tooltip renders nothing; a thousand lines draw a bounded number", async () => {
    const { container, rerender } = render(<McTooltip lines={[]} />);
    expect(container.innerHTML).toBe("");
    rerender(<McTooltip lines={Array.from({ length: 1000 }, (_, i) => `§7줄 ${i}`)} />);
    const lines = container.querySelectorAll(".mc-tooltip__line");
    expect(lines).toHaveLength(64);
    expect(lines[63].textContent).toBe("… 외 937줄");
    expect(container.firstElementChild!.className).toBe("mc-tooltip mc-tooltip--approx");
  });

  it("the tooltip takes the game's frame when both sprites are nine-slice", async () => {
    for (const id of ["tooltip/background", "tooltip/frame"]) {
      files.set(spritePath(id), [100, 100]);
      files.set(spritePath(id) + ".mcmeta", nineSlice(100, 100, 9));
    }
    const { container } = render(jar(<McTooltip lines={["a", "b"]} id="tt" />));
    await settle();
    const el = container.querySelector("#tt") as HTMLElement;
    expect(el.className).toBe("mc-tooltip mc-tooltip--jar");
    expect(el.style.getPropertyValue("--mc-tt-frame-width")).toBe(new Array(4).fill("calc(var(--gui) * 9)").join(" "));
  });
});

describe("McHud", () => {
  it("without the whole sprite set it writes the four labels; with it, rows named by their labels", async () => {
    const model = buildHudModel({ gameMode: "SURVIVAL", maxHealth: 20, health: 19, foodLevel: 6.5, armorPoints: 5, level: 3, xpProgress: 0.5 })!;
    const { container, unmount } = render(jar(<McHud model={model} />));
    await settle();
    expect(container.querySelector(".mc-hud")!.className).toBe("mc-hud mc-hud--approx");
    expect([...container.querySelectorAll("li")].map((l) => l.textContent)).toEqual([
      "방어 5", "체력 19 / 20", "허기 7 / 20", "레벨 3 · 다음 레벨 50%",
    ]);
    unmount();

    const ids = ["heart/container", "heart/full", "heart/half", "food_empty", "food_half", "food_full", "armor_empty", "armor_half", "armor_full", "experience_bar_background", "experience_bar_progress"];
    for (const id of ids) files.set(spritePath("hud/" + id), [9, 9]);
    clearPageCaches();
    const shown = render(jar(<McHud model={model} />));
    await settle();
    const rows = [...shown.container.querySelectorAll(".mc-hud__row")];
    expect(rows.map((r) => [r.className, r.getAttribute("aria-label")])).toEqual([
      ["mc-hud__row mc-hud__row--armor", "방어 5"],
      ["mc-hud__row mc-hud__row--hearts", "체력 19 / 20"],
      ["mc-hud__row mc-hud__row--food", "허기 7 / 20"],
      ["mc-hud__row mc-hud__row--xp", "레벨 3 · 다음 레벨 50%"],
    ]);
    expect(shown.container.querySelectorAll(".mc-hud__icon--heart.is-half")).toHaveLength(1);
    expect((shown.container.querySelector(".mc-hud__frame") as HTMLElement).style.getPropertyValue("--mc-hud-xp-progress")).toContain(
      "experience_bar_progress.png",
    );
    expect(shown.container.querySelector(".mc-hud__level")?.textContent).toBe("3");
  });
});
