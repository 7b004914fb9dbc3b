// Single views of the gallery for the item and character tests and figures: a table of item icons, the
// inventory grid timed from mount to its last icon, and the character view mounted and unmounted on demand.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useMcGui } from "../context/McGuiContext";
import { getItemIcon } from "../item/itemIcon";
import { iconRequestOf } from "../item/itemRules";
import { McSlot } from "../item/McSlot";
import { McPanel } from "../panel/McPanel";
import type { McItem } from "../text/item";
import { CharacterView } from "./CharacterView";
import { INVENTORY_ITEMS, InventoryGrid } from "./InventoryGrid";

export const ICON_TABLE: [string, McItem][] = [
  ["block", { id: "minecraft:stone", count: 1 }],
  ["flat", { id: "minecraft:diamond", count: 1 }],
  ["enchanted", { id: "minecraft:diamond_sword", count: 1, enchantments: [{ id: "sharpness", level: 5 }] }],
  ["damaged", { id: "minecraft:iron_pickaxe", count: 1, maxDamage: 250, damage: 180 }],
  ["stack", { id: "minecraft:stone", count: 64 }],
];

declare global {
  interface Window {
    /** Mounts the view (or the empty reference grid), resolving with the milliseconds to its last icon. */
    kitDrawInventory?: (empty: boolean) => Promise<number>;
    /** Mounts and unmounts the character view `n` times, each time once it draws in 3-D. */
    kitViewerCycles?: (n: number) => Promise<void>;
  }
}

/** Whether the icons of the jar look have all settled (each rendered or known to have none). */
function useIconsSettled(items: (McItem | null)[], onSettled: () => void) {
  const { material, scale } = useMcGui();
  useEffect(() => {
    if (material !== "jar") return;
    const requests = items.flatMap((item) => (item ? [iconRequestOf(item)] : [])).filter((r) => r !== null);
    void Promise.all(requests.map((r) => getItemIcon(r, scale))).then(() => requestAnimationFrame(() => requestAnimationFrame(onSettled)));
    // The list is fixed for the view's life.
  }, [material, scale]);
}

export function IconTable() {
  const [done, setDone] = useState(false);
  useIconsSettled(ICON_TABLE.map(([, item]) => item), () => setDone(true));
  return (
    <div className="kit-icons" id="kit-icons" data-settled={done ? "1" : undefined}>
      {ICON_TABLE.map(([name, item]) => (
        <McSlot key={name} item={item} data-icon={name} />
      ))}
    </div>
  );
}

function TimedGrid({ empty, onDrawn }: { empty: boolean; onDrawn: (ms: number) => void }) {
  const started = useRef(performance.now());
  const items = empty ? INVENTORY_ITEMS.map(() => null) : INVENTORY_ITEMS;
  const { material } = useMcGui();
  useIconsSettled(items, () => onDrawn(performance.now() - started.current));
  useLayoutEffect(() => {
    if (material === "jar" && empty) requestAnimationFrame(() => requestAnimationFrame(() => onDrawn(performance.now() - started.current)));
  }, []);
  return (
    <McPanel title="§l가방" className="kit-panel">
      <InventoryGrid items={items} />
    </McPanel>
  );
}

/** The full grid; `timed` shows nothing until `kitDrawInventory` asks, so the first draw finds a cold cache. */
export function InventoryView({ timed }: { timed: boolean }) {
  const [run, setRun] = useState<{ n: number; empty: boolean; done: (ms: number) => void } | null>(null);
  useEffect(() => {
    let n = 0;
    window.kitDrawInventory = (empty) => new Promise((done) => setRun({ n: ++n, empty, done }));
    return () => void delete window.kitDrawInventory;
  }, []);
  if (!run) return timed ? null : <McPanel title="§l가방" className="kit-panel"><InventoryGrid /></McPanel>;
  return <TimedGrid key={run.n} empty={run.empty} onDrawn={run.done} />;
}

export function CharacterCycles() {
  const [shown, setShown] = useState(true);
  const waiter = useRef<(() => void) | null>(null);
  useEffect(() => {
    window.kitViewerCycles = async (n) => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      for (let i = 0; i < n; i++) {
        // Each change is committed at once, so that hiding and showing never fold into no change.
        flushSync(() => setShown(false));
        while (document.querySelector(".mc-skin-viewer")) await frame();
        await frame();
        const drawn = new Promise<void>((r) => (waiter.current = r));
        flushSync(() => setShown(true));
        await drawn;
      }
    };
    return () => void delete window.kitViewerCycles;
  }, []);
  useEffect(() => {
    if (!shown) return;
    // The view draws in 3-D once its canvas is in the stage; two frames later it has drawn.
    let stop = false;
    const poll = () => {
      if (stop) return;
      if (document.querySelector(".mc-skin-viewer__canvas")) requestAnimationFrame(() => requestAnimationFrame(() => waiter.current?.()));
      else requestAnimationFrame(poll);
    };
    poll();
    return () => void (stop = true);
  }, [shown]);
  return <div className="kit-stage">{shown && <CharacterView />}</div>;
}
