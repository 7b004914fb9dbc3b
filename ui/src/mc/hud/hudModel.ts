// The player's status bars laid out in GUI pixels as the game lays them out above the hotbar.

export interface HudStats {
  gameMode: string;
  maxHealth: number;
  health: number;
  foodLevel: number;
  armorPoints: number;
  level: number;
  xpProgress: number;
}

export type HudIconState = "full" | "half" | "empty";
export interface HudIcon {
  x: number;
  y: number;
  state: HudIconState;
}
export interface HudBox {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface HudRow {
  icons: HudIcon[];
  box: HudBox;
}

export interface HudModel {
  width: number;
  height: number;
  heartRows: number;
  heartRowStep: number;
  hearts: HudRow;
  armor: HudRow | null;
  food: HudRow;
  xp: { box: HudBox; progress: number; level: number | null; levelY: number };
  labels: { armor: string; hearts: string; food: string; xp: string };
}

export const HUD = {
  barWidth: 182,
  iconSize: 9,
  iconStep: 8,
  xpHeight: 5,
  progressScale: 183,
  iconsPerRow: 10,
  foodMax: 20,
  armorMax: 20,
  healthMax: 1024,
  levelColor: 0x80ff20,
} as const;

const finite = (n: number) => (Number.isFinite(n) ? n : 0);
const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** "full" when both points of icon i are there, "half" for one. */
function iconState(i: number, value: number): HudIconState {
  if (2 * i + 1 < value) return "full";
  return 2 * i + 1 === value ? "half" : "empty";
}

function rowBox(icons: HudIcon[]): HudBox {
  const xs = icons.map((i) => i.x);
  const ys = icons.map((i) => i.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) + HUD.iconSize - x, height: Math.max(...ys) + HUD.iconSize - y };
}

/** The layout of the bars, or null in creative and spectator mode (no bars there). */
export function buildHudModel(stats: HudStats): HudModel | null {
  if (stats.gameMode === "CREATIVE" || stats.gameMode === "SPECTATOR") return null;
  const maxHealth = clamp(finite(stats.maxHealth), 1, HUD.healthMax);
  const shownMax = Math.ceil(maxHealth);
  const health = clamp(Math.ceil(finite(stats.health)), 0, shownMax);
  const food = clamp(Math.round(finite(stats.foodLevel)), 0, HUD.foodMax);
  const armor = Math.max(0, Math.round(finite(stats.armorPoints)));
  const level = Math.max(0, Math.round(finite(stats.level)));
  const progress = clamp(finite(stats.xpProgress), 0, 1);

  const heartCount = Math.ceil(maxHealth / 2);
  const rows = Math.ceil(maxHealth / 2 / HUD.iconsPerRow);
  const step = Math.max(10 - (rows - 2), 3);
  const base = (armor > 0 ? 10 : 0) + (rows - 1) * step;

  const hearts = Array.from({ length: heartCount }, (_, i) => ({
    x: (i % HUD.iconsPerRow) * HUD.iconStep,
    y: base - Math.floor(i / HUD.iconsPerRow) * step,
    state: iconState(i, health),
  }));
  const foodIcons = Array.from({ length: 10 }, (_, i) => ({
    x: HUD.barWidth - HUD.iconSize - i * HUD.iconStep,
    y: base,
    state: iconState(i, food),
  }));
  const armorIcons =
    armor > 0
      ? Array.from({ length: 10 }, (_, i) => ({
          x: i * HUD.iconStep,
          y: base - (rows - 1) * step - 10,
          state: iconState(i, Math.min(armor, HUD.armorMax)),
        }))
      : null;
  const top = base + 10;
  const percent = Math.floor(progress * 100);
  return {
    width: HUD.barWidth,
    height: top + HUD.xpHeight,
    heartRows: rows,
    heartRowStep: step,
    hearts: { icons: hearts, box: rowBox(hearts) },
    armor: armorIcons && { icons: armorIcons, box: rowBox(armorIcons) },
    food: { icons: foodIcons, box: rowBox(foodIcons) },
    xp: {
      box: { x: 0, y: top, width: HUD.barWidth, height: HUD.xpHeight },
      progress: Math.min(HUD.barWidth, Math.floor(progress * HUD.progressScale)),
      level: level > 0 ? level : null,
      levelY: base + 4,
    },
    labels: {
      armor: `방어 ${armor}`,
      hearts: `체력 ${health} / ${shownMax}`,
      food: `허기 ${food} / ${HUD.foodMax}`,
      xp: `레벨 ${level} · 다음 레벨 ${percent}%`,
    },
  };
}
