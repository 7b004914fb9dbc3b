// Pure rules of the character page's sub-tabs: progress percentages, catalogue names, quest and
// objective labels, dungeon clear times and ranks, and the screenshot count line.
import type { BadgeVariant } from "../../core/primitives/Badge";

export const CHARACTER_TABS = [
  { key: "character", label: "캐릭터" },
  { key: "quest", label: "퀘스트" },
  { key: "dungeon", label: "던전 랭킹" },
  { key: "gallery", label: "스크린샷" },
] as const;
export type CharacterTab = (typeof CHARACTER_TABS)[number]["key"];

/** part / whole as a whole percentage (halves up) within 0..100; a whole of 0 counts as 1. */
export function percentOf(part: number, whole: number): number {
  const p = Math.floor((part / (whole || 1)) * 100 + 0.5);
  return Math.min(100, Math.max(0, p));
}

const grouped = (n: number) => n.toLocaleString("ko-KR");
const own = (table: Record<string, string>, key: string) => (Object.hasOwn(table, key) ? table[key] : undefined);

// ---- RPG character and its catalogue

export interface RpgCharacter {
  hasMcLink: boolean;
  rpgClass?: string;
  advancedClass?: string;
  tertiaryClass?: string;
  level?: number;
  expInLevel?: number;
  expForLevel?: number;
  statPoints?: number;
  skillPoints?: number;
  skills: { skillId: string; level: number }[];
  professions: { name: string; level: number; exp: string; skillPoints: number }[];
  professionSkills: { profession: string; skillId: string; level: number }[];
  equipment: { slot: string; equipmentId: string }[];
  accessories: { slot: string; accessoryId: string }[];
}
type Named = { id: string; displayName: string };
export interface RpgCatalog {
  classes: Named[];
  advancedClasses: Named[];
  tertiaryClasses: Named[];
  equipment: Named[];
  accessories: Named[];
  skills: Named[];
  professionSkills: Named[];
}
export type CatalogList = keyof RpgCatalog;
export type NameMaps = Record<CatalogList, Map<string, string>>;

const CATALOG_LISTS: CatalogList[] = ["classes", "advancedClasses", "tertiaryClasses", "equipment", "accessories", "skills", "professionSkills"];

/** Id → display name per catalogue list; of two entries with one id the later wins. */
export function nameMaps(catalog: RpgCatalog): NameMaps {
  const maps = {} as NameMaps;
  for (const list of CATALOG_LISTS) maps[list] = new Map((catalog[list] ?? []).map((e) => [e.id, e.displayName]));
  return maps;
}

/** The display name of an id, the id itself when the catalogue does not know it, none for no id. */
export function nameOf(map: Map<string, string>, id: string | null | undefined): string | null {
  if (!id) return null;
  return map.get(id) ?? id;
}

export function isEmptyCharacter(rpg: RpgCharacter): boolean {
  return !rpg.rpgClass && rpg.skills.length === 0 && rpg.equipment.length === 0;
}

/** The numbers of the character card. */
export function characterNumbers(rpg: RpgCharacter) {
  const inLevel = rpg.expInLevel ?? 0;
  const forLevel = rpg.expForLevel || 1;
  return {
    inLevel,
    forLevel,
    percent: percentOf(inLevel, forLevel),
    expText: `EXP ${grouped(inLevel)} / ${grouped(forLevel)}`,
    level: rpg.level ?? 1,
    statPoints: rpg.statPoints ?? 0,
    skillPoints: rpg.skillPoints ?? 0,
  };
}

// ---- quests

export const QUEST_TYPE_LABELS: Record<string, string> = {
  MAIN: "메인",
  SIDE: "서브",
  DAILY: "일일",
  WEEKLY: "주간",
  REPEATABLE: "반복",
  GUILD: "길드",
};
export const OBJECTIVE_TYPE_LABELS: Record<string, string> = {
  KILL: "처치",
  COLLECT: "수집",
  REACH: "도달",
  CRAFT: "제작",
  TALK: "대화",
  LEVEL: "레벨 달성",
};
export const questTypeLabel = (type: string) => own(QUEST_TYPE_LABELS, type) ?? type;

export interface QuestObjective {
  type: string;
  target: string | null;
  required: number;
  progress: number;
}

/** One objective's line: its label (with the target), the amounts, and for an active quest the percent. */
export function objectiveLine(o: QuestObjective, active: boolean) {
  const label = own(OBJECTIVE_TYPE_LABELS, o.type) ?? o.type;
  return {
    label,
    text: o.target ? `${label} · ${o.target}` : label,
    amounts: `${active ? o.progress : 0}/${o.required}`,
    percent: active ? percentOf(o.progress, o.required) : null,
  };
}

export interface QuestRewards {
  rewardGold: number;
  rewardGem: number;
  rewardExp: number;
}
/** The reward chips, each only when above 0. */
export function rewardChips(q: QuestRewards): { label: string; value: string }[] {
  return (
    [
      ["골드", q.rewardGold],
      ["보석", q.rewardGem],
      ["EXP", q.rewardExp],
    ] as const
  )
    .filter(([, v]) => v > 0)
    .map(([label, v]) => ({ label, value: grouped(v) }));
}

// ---- dungeons

/** A clear time as minutes:seconds.milliseconds (83042 → "1:23.042"). */
export function formatClearTime(ms: number): string {
  const t = Math.max(0, Math.trunc(ms));
  const s = Math.floor(t / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}.${String(t % 1000).padStart(3, "0")}`;
}

/** The badge a rank takes: first place "ok", the others of the podium "info", the rest none. */
export function rankBadge(rank: number): BadgeVariant | null {
  if (rank > 3) return null;
  return rank === 1 ? "ok" : "info";
}

// ---- screenshots

/** The line above a cut gallery, or none when every screenshot is shown. */
export function shownCountLine(shown: number, total: number): string | null {
  return total > shown ? `최근 ${shown}장 표시 (총 ${total}장)` : null;
}
