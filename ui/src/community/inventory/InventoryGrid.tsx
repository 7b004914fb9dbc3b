// The 27 bag slots and the 9 hotbar slots, walked with the arrow keys; one slot is in the tab order.
import { type KeyboardEvent, useRef } from "react";
import { McSlot } from "../../mc";
import {
  type InventoryView,
  gridMove,
  slotKey,
  slotLabel,
  slotOfPosition,
  tabStopPosition,
} from "./inventoryRules";

export interface InventoryGridProps {
  view: InventoryView;
  selected: string | null;
  onSelect: (key: string) => void;
  onHover: (key: string | null) => void;
}

const POSITIONS = Array.from({ length: 36 }, (_, i) => i);

export function InventoryGrid({ view, selected, onSelect, onHover }: InventoryGridProps) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const stop = tabStopPosition(view, selected);
  const onKeyDown = (position: number) => (e: KeyboardEvent<HTMLButtonElement>) => {
    const next = gridMove(position, e.key);
    if (next === null) return;
    e.preventDefault();
    onSelect(slotKey(slotOfPosition(next)));
    buttons.current[next]?.focus();
  };
  const slot = (position: number) => {
    const s = slotOfPosition(position);
    const key = slotKey(s);
    return (
      <McSlot
        key={position}
        ref={(el) => {
          buttons.current[position] = el;
        }}
        item={view.slots[s] ?? null}
        held={s === view.heldSlot}
        selected={key === selected}
        description={slotLabel(view, key)}
        tabIndex={position === stop ? 0 : -1}
        onClick={() => onSelect(key)}
        onFocus={() => onSelect(key)}
        onPointerEnter={() => onHover(key)}
        onKeyDown={onKeyDown(position)}
      />
    );
  };
  return (
    <div className="lcr-inventory-grids" onPointerLeave={() => onHover(null)}>
      <div className="lcr-inventory-grid" role="group" aria-label="가방">
        {POSITIONS.slice(0, 27).map(slot)}
      </div>
      <div className="lcr-inventory-grid lcr-inventory-hotbar" role="group" aria-label="핫바">
        {POSITIONS.slice(27).map(slot)}
      </div>
    </div>
  );
}
