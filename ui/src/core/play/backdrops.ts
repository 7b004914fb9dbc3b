// The Play stage's pictures (also the sign-in screen's art): one is chosen per load of the interface,
// never the one shown last.
import aerial from "../../../art/stage/aerial.svg?webp";
import archipelago from "../../../art/stage/archipelago.svg?webp";
import mesaSunset from "../../../art/stage/mesa-sunset.svg?webp";
import river from "../../../art/stage/river.svg?webp";
import spawnDusk from "../../../art/stage/spawn-dusk.svg?webp";
import spawnGolden from "../../../art/stage/spawn-golden.svg?webp";

export interface BackdropPicture {
  id: string;
  url: string;
  /** Horizontal focus point in per cent: the part kept in view when the stage crops the picture. */
  focus: number;
}

export const BACKDROPS: readonly BackdropPicture[] = [
  { id: "spawn-golden", url: spawnGolden, focus: 35 },
  { id: "archipelago", url: archipelago, focus: 55 },
  { id: "river", url: river, focus: 55 },
  { id: "mesa-sunset", url: mesaSunset, focus: 60 },
  { id: "spawn-dusk", url: spawnDusk, focus: 42 },
  { id: "aerial", url: aerial, focus: 35 },
];

export const LAST_BACKDROP_KEY = "mc-launcher:last-stage-backdrop";

/** The picture for a random number in 0..1, leaving out the one shown last (unless none would be left). */
export function pickBackdrop(lastId: string | null, draw: number, pictures: readonly BackdropPicture[] = BACKDROPS) {
  const others = pictures.filter((p) => p.id !== lastId);
  const candidates = others.length > 0 ? others : pictures;
  const r = Number.isFinite(draw) ? Math.min(1, Math.max(0, draw)) : 0;
  return candidates[Math.min(candidates.length - 1, Math.floor(r * candidates.length))];
}

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;
const localStore = (): Storage | null => (typeof localStorage === "undefined" ? null : localStorage);

let chosen: BackdropPicture | null = null;

/** This load's picture: chosen on the first call and remembered for the next start. */
export function currentBackdrop(storage: Storage | null = localStore(), draw: () => number = Math.random): BackdropPicture {
  if (chosen) return chosen;
  let last: string | null = null;
  try {
    last = storage?.getItem(LAST_BACKDROP_KEY) ?? null;
  } catch {
    // storage is optional
  }
  chosen = pickBackdrop(last, draw());
  try {
    storage?.setItem(LAST_BACKDROP_KEY, chosen.id);
  } catch {
    // storage is optional
  }
  return chosen;
}
