// Pure rules of the character page's sub-tabs: progress percentages, catalogue names, quest and
// objective labels, dungeon clear times and ranks, and the screenshot count line.
import type { BadgeVariant } from "../../core/primitives/Badge";
import { groupKo } from "../shared/money";
import { entriesOf, fieldsOf, idText, numberOr, numberOrNull, ownEntry, textOr, textOrNull } from "../shared/read";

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

// ---- RPG character and its catalogue

/** The character as the view draws it; a field of another shape reads as absent, a level as null. */
export interface RpgCharacter {
  hasMcLink: boolean;
  rpgClass?: string | null;
  advancedClass?: string | null;
  tertiaryClass?: string | null;
  level?: number | null;
  expInLevel?: number | null;
  expForLevel?: number | null;
  statPoints?: number | null;
  skillPoints?: number | null;
  skills: { skillId: string; level: number | null }[];
  professions: { name: string; level: number | null }[];
  professionSkills: { profession: string; skillId: string; level: number | null }[];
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

/** An answer of `fetch_rpg`: only `hasMcLink` false sends the view to its link hint; entries that are no objects are left out. */
export function readRpg(answer: unknown): RpgCharacter {
  const a = fieldsOf(answer);
  return {
    hasMcLink: a.hasMcLink !== false,
    rpgClass: textOrNull(a.rpgClass),
    advancedClass: textOrNull(a.advancedClass),
    tertiaryClass: textOrNull(a.tertiaryClass),
    level: numberOrNull(a.level),
    expInLevel: numberOrNull(a.expInLevel),
    expForLevel: numberOrNull(a.expForLevel),
    statPoints: numberOrNull(a.statPoints),
    skillPoints: numberOrNull(a.skillPoints),
    skills: entriesOf(a.skills).map((e) => ({ skillId: textOr(e.skillId), level: numberOrNull(e.level) })),
    professions: entriesOf(a.professions).map((e) => ({ name: textOr(e.name), level: numberOrNull(e.level) })),
    professionSkills: entriesOf(a.professionSkills).map((e) => ({ profession: textOr(e.profession), skillId: textOr(e.skillId), level: numberOrNull(e.level) })),
    equipment: entriesOf(a.equipment).map((e) => ({ slot: textOr(e.slot), equipmentId: textOr(e.equipmentId) })),
    accessories: entriesOf(a.accessories).map((e) => ({ slot: textOr(e.slot), accessoryId: textOr(e.accessoryId) })),
  };
}

/** An answer of `fetch_rpg_catalog`: per list, the entries that name a text id with a text. */
export function readCatalog(answer: unknown): RpgCatalog {
  const a = fieldsOf(answer);
  const catalog = {} as RpgCatalog;
  for (const list of CATALOG_LISTS) {
    catalog[list] = entriesOf(a[list]).flatMap(({ id, displayName }) =>
      typeof id === "string" && typeof displayName === "string" ? [{ id, displayName }] : [],
    );
  }
  return catalog;
}

/** Id → display name per catalogue list; of two entries with one id the later wins. */
export function nameMaps(catalog: RpgCatalog): NameMaps {
  const maps = {} as NameMaps;
  for (const list of CATALOG_LISTS) maps[list] = new Map(catalog[list].map((e) => [e.id, e.displayName]));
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
    expText: `EXP ${groupKo(inLevel)} / ${groupKo(forLevel)}`,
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
export const questTypeLabel = (type: string) => ownEntry(QUEST_TYPE_LABELS, type) ?? type;

export interface QuestObjective {
  type: string;
  target: string | null;
  /** null when the answer does not give it: the amounts read "—" and no bar is drawn. */
  required: number | null;
  progress: number;
}

/**
 * One objective's line: its label (with the target), the amounts, and for an active quest the percent (none
 * without a required amount). An objective without a type is labelled "—".
 */
export function objectiveLine(o: QuestObjective, active: boolean) {
  const label = o.type ? (ownEntry(OBJECTIVE_TYPE_LABELS, o.type) ?? o.type) : "—";
  return {
    label,
    text: o.target ? `${label} · ${o.target}` : label,
    amounts: `${active ? o.progress : 0}/${o.required ?? "—"}`,
    percent: active && o.required !== null ? percentOf(o.progress, o.required) : null,
  };
}

export interface QuestRewards {
  rewardGold: number | null;
  rewardGem: number | null;
  rewardExp: number | null;
}
/** The reward chips, each only when above 0. */
export function rewardChips(q: QuestRewards): { label: string; value: string }[] {
  return (
    [
      ["골드", q.rewardGold],
      ["보석", q.rewardGem],
      ["EXP", q.rewardExp],
    ] as const
  ).flatMap(([label, v]) => (v !== null && v > 0 ? [{ label, value: groupKo(v) }] : []));
}

export interface QuestItem extends QuestRewards {
  id: string;
  title: string;
  description: string;
  type: string;
  objectives: QuestObjective[];
  completed: boolean;
}

export interface QuestAnswer {
  hasMcLink: boolean;
  available: QuestItem[];
  active: QuestItem[];
}

function readQuest(q: Record<string, unknown>): QuestItem {
  return {
    id: idText(q.id),
    title: textOr(q.title),
    description: textOr(q.description),
    type: textOr(q.type),
    rewardGold: numberOrNull(q.rewardGold),
    rewardGem: numberOrNull(q.rewardGem),
    rewardExp: numberOrNull(q.rewardExp),
    objectives: entriesOf(q.objectives).map((o) => ({
      type: textOr(o.type),
      target: textOrNull(o.target),
      required: numberOrNull(o.required),
      progress: numberOr(o.progress, 0),
    })),
    completed: q.completed === true,
  };
}

/** An answer of `fetch_quest`: only `hasMcLink` false sends the view to its link hint; quests that are no objects are left out. */
export function readQuests(answer: unknown): QuestAnswer {
  const a = fieldsOf(answer);
  return { hasMcLink: a.hasMcLink !== false, available: entriesOf(a.available).map(readQuest), active: entriesOf(a.active).map(readQuest) };
}

// ---- dungeons

export interface Dungeon {
  id: string;
  name: string;
}
export interface RankingRow {
  rank: number | null;
  mcPlayerUuid: string;
  username: string;
  clearTimeMs: number | null;
  partySize: number | null;
}
export interface OwnClear {
  id: string;
  dungeonName: string;
  clearTimeMs: number | null;
  partySize: number | null;
}

/** The dungeons of a `fetch_dungeons` answer; entries that are no objects are left out. */
export const dungeonsOf = (answer: unknown): Dungeon[] => entriesOf(fieldsOf(answer).items).map((d) => ({ id: idText(d.id), name: textOr(d.name) }));

/** The rows of a `fetch_dungeon_ranking` answer; entries that are no objects are left out. */
export const rankingOf = (answer: unknown): RankingRow[] =>
  entriesOf(answer).map((r) => ({
    rank: numberOrNull(r.rank),
    mcPlayerUuid: textOr(r.mcPlayerUuid),
    username: textOr(r.username),
    clearTimeMs: numberOrNull(r.clearTimeMs),
    partySize: numberOrNull(r.partySize),
  }));

/** The player's clears of a `fetch_my_clears` answer: none unless it says the accounts are linked. */
export function clearsOf(answer: unknown): OwnClear[] {
  const a = fieldsOf(answer);
  if (a.hasMcLink !== true) return [];
  return entriesOf(a.items).map((c) => ({
    id: idText(c.id),
    dungeonName: textOr(fieldsOf(c.dungeon).name),
    clearTimeMs: numberOrNull(c.clearTimeMs),
    partySize: numberOrNull(c.partySize),
  }));
}

/** A party size as "4인"; "—" when it is not known. */
export const partyText = (n: number | null) => (n === null ? "—" : `${n}인`);

/** A clear time as minutes:seconds.milliseconds (83042 → "1:23.042"); "—" when it is not known. */
export function formatClearTime(ms: number | null): string {
  if (ms === null) return "—";
  const t = Math.max(0, Math.trunc(ms));
  const s = Math.floor(t / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}.${String(t % 1000).padStart(3, "0")}`;
}

/** The badge a rank takes: first place "ok", the others of the podium "info", the rest none. */
export function rankBadge(rank: number | null): BadgeVariant | null {
  if (rank === null || rank > 3) return null;
  return rank === 1 ? "ok" : "info";
}

// ---- screenshots

/** The line above a cut gallery, or none when every screenshot is shown. */
export function shownCountLine(shown: number, total: number): string | null {
  return total > shown ? `최근 ${shown}장 표시 (총 ${total}장)` : null;
}
