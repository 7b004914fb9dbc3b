import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { expect, it } from "vitest";
import { fakeBackend } from "../testing/fakeBackend";

const shots = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ fileName: `2026-12-1${i}_10.00.00.png`, dataUrl: "data:image/png;base64,AA==", modifiedMs: 1000 - i, sizeBytes: 10 }));
const answers: Record<string, unknown> = {
  fetch_rpg: {
    hasMcLink: true,
    rpgClass: "warrior",
    advancedClass: "berserker",
    level: 12,
    expInLevel: 45,
    expForLevel: 200,
    statPoints: 3,
    skills: [{ skillId: "slash", level: 2 }],
    professions: [],
    professionSkills: [],
    equipment: [{ slot: "weapon", equipmentId: "iron_sword" }, { slot: "head", equipmentId: "" }],
    accessories: [],
  },
  fetch_rpg_catalog: {
    classes: [{ id: "warrior", displayName: "전사" }],
    advancedClasses: [],
    tertiaryClasses: [],
    equipment: [{ id: "iron_sword", displayName: "철 검" }],
    accessories: [],
    skills: [],
    professionSkills: [],
  },
  fetch_quest: { hasMcLink: true, available: [], active: [] },
  list_screenshots: { items: shots(3), total: 5 },
  list_profiles: { profiles: [{ slug: "main", displayName: "메인", mcVersion: "1.21.1" }] },
};

async function showPage() {
  const commands = await fakeBackend(answers);
  const { CharacterPage } = await import("./CharacterPage");
  render(<CharacterPage />);
  await act(async () => {});
  return commands;
}
const SLOW = 20_000;
const tab = (name: string) => act(async () => void fireEvent.click(screen.getByRole("tab", { name })));

it(
  "names ids through the catalogue (unknown ones as the id) and loads a sub-tab afresh each time it is chosen",
  async () => {
    const commands = await showPage();
    expect(commands.sort()).toEqual(["fetch_rpg", "fetch_rpg_catalog"]);
    expect(screen.getByText("전사")).toBeTruthy();
    expect(screen.getByText("berserker")).toBeTruthy();
    expect(screen.getByText("slash")).toBeTruthy();
    expect(screen.getByText("철 검")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "경험치 진행" }).getAttribute("aria-valuenow")).toBe("23");
    await tab("퀘스트");
    expect(screen.getByText("진행 중이거나 수주 가능한 퀘스트가 없습니다.")).toBeTruthy();
    await tab("캐릭터");
    await tab("퀘스트");
    expect(commands.filter((c) => c === "fetch_quest")).toHaveLength(2);
  },
  SLOW,
);

it(
  "opens a screenshot in a lightbox that its button, its image and Escape close, and a click in its header does not",
  async () => {
    const commands = await showPage();
    await tab("스크린샷");
    expect(commands).toContain("list_profiles");
    expect(screen.getByText("최근 3장 표시 (총 5장)")).toBeTruthy();
    const open = () => act(async () => void fireEvent.click(screen.getByRole("button", { name: `${shots(1)[0].fileName} 확대` })));
    const dialog = () => screen.queryByRole("dialog");
    for (const close of [
      () => fireEvent.click(within(dialog()!).getByRole("button", { name: "닫기" })),
      () => fireEvent.click(within(dialog()!).getByRole("button", { name: "확대 보기 닫기" })),
      () => fireEvent.keyDown(dialog()!, { key: "Escape" }),
    ]) {
      await open();
      fireEvent.click(dialog()!.querySelector(".lcr-shot-lightbox-header")!);
      expect(dialog()).not.toBeNull();
      expect(dialog()!.contains(document.activeElement)).toBe(true);
      await act(async () => void close());
      expect(dialog()).toBeNull();
    }
  },
  SLOW,
);
