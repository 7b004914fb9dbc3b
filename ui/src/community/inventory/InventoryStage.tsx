// The stage of the inventory page: the player model with its armour and held items, the name, the server
// and its time, the equipment column, the hands and the status bars.
import { Button } from "../../core/primitives/Button";
import { formatSeoulDateTime } from "../../core/text/format";
import { GAME_MODE_LABELS } from "../../core/text/shared";
import { McHud, McSkinViewer, McSlot, buildHudModel } from "../../mc";
import { ownEntry, rowKeys } from "../shared/read";
import {
  EQUIPMENT_SLOT_LABELS,
  type InventoryView,
  type Snapshot,
  slotKey,
  totalArmorPoints,
} from "./inventoryRules";

export type InventoryLoad = "loading" | "error" | "ready" | "empty";

export interface InventoryStageProps {
  name: string;
  skinUuid: string | undefined;
  snapshot: Snapshot | null;
  snapshots: readonly Snapshot[];
  onPickServer: (serverId: string) => void;
  view: InventoryView;
  load: InventoryLoad;
  onRetry: () => void;
  showEquipment: boolean;
  onToggleEquipment: () => void;
  selected: string | null;
  onSelect: (key: string) => void;
  onHover: (key: string | null) => void;
}

const UPDATED_AT: Intl.DateTimeFormatOptions = { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", hourCycle: "h23" };
const LOAD_CHIPS: Record<Exclude<InventoryLoad, "ready">, string> = { loading: "확인 중", error: "불러오기 실패", empty: "기록 없음" };

export function InventoryStage(props: InventoryStageProps) {
  const { name, skinUuid, snapshot, snapshots, view, load, selected, onSelect, onHover } = props;
  const serverKeys = rowKeys(snapshots.map((s) => s.serverId));
  const hud = snapshot ? buildHudModel({ ...snapshot, armorPoints: totalArmorPoints(view.armor) }) : null;
  const mode = snapshot && snapshot.gameMode !== "SURVIVAL" ? (ownEntry(GAME_MODE_LABELS, snapshot.gameMode) ?? null) : null;
  const heldKey = view.heldSlot === null ? null : slotKey(view.heldSlot);
  return (
    <section className="lcr-stage lcr-inventory-stage" aria-label="캐릭터">
      <div className="dark lcr-stage-layer">
        <div className="lcr-inventory-viewer">
          <McSkinViewer
            uuid={skinUuid}
            armor={view.armor}
            mainHand={view.mainHand}
            offHand={view.offHand}
            showEquipment={props.showEquipment}
            label={name}
          />
        </div>
        <div className="lcr-inventory-head">
          <h1 className="lcr-inventory-name">{name}</h1>
          {snapshot && (
            <div className="lcr-inventory-meta">
              {snapshot.serverName} · <span className="lcr-num">{formatSeoulDateTime(snapshot.updatedAt, UPDATED_AT)}</span>
            </div>
          )}
          {snapshots.length >= 2 && (
            <div className="lcr-inventory-servers" role="group" aria-label="서버">
              {snapshots.map((s, i) => (
                <button
                  key={serverKeys[i]}
                  type="button"
                  className="lcr-inventory-server"
                  aria-pressed={s === snapshot}
                  // a server without an id cannot be picked by it
                  disabled={!s.serverId}
                  onClick={() => props.onPickServer(s.serverId)}
                >
                  {s.serverName}
                </button>
              ))}
            </div>
          )}
          {(load !== "ready" || mode) && (
            <div className="lcr-stage-chips">
              {load !== "ready" && (
                <span className={load === "error" ? "lcr-stage-chip lcr-stage-chip--danger" : "lcr-stage-chip"}>
                  {LOAD_CHIPS[load]}
                  {load === "error" && (
                    <Button size="sm" variant="ghost" onClick={props.onRetry}>
                      다시 시도
                    </Button>
                  )}
                </span>
              )}
              {mode && <span className="lcr-stage-chip">{mode}</span>}
            </div>
          )}
          <button type="button" className="lcr-inventory-toggle" aria-pressed={props.showEquipment} onClick={props.onToggleEquipment}>
            장비
          </button>
        </div>
        <div className="lcr-inventory-gear" role="group" aria-label="착용 장비" onPointerLeave={() => onHover(null)}>
          {EQUIPMENT_SLOT_LABELS.map(({ part, placeholder, label }) => (
            <McSlot
              key={part}
              item={view.armor[part]}
              placeholder={placeholder}
              description={label}
              selected={selected === part}
              onClick={() => onSelect(part)}
              onFocus={() => onSelect(part)}
              onPointerEnter={() => onHover(part)}
            />
          ))}
        </div>
        <div className="lcr-inventory-hands" role="group" aria-label="손" onPointerLeave={() => onHover(null)}>
          <McSlot
            item={view.mainHand}
            description="주 손"
            selected={heldKey !== null && selected === heldKey}
            onClick={() => heldKey && onSelect(heldKey)}
            onFocus={() => heldKey && onSelect(heldKey)}
            onPointerEnter={() => heldKey && onHover(heldKey)}
          />
          <McSlot
            item={view.offHand}
            placeholder="shield"
            description="보조 손"
            selected={selected === "off"}
            onClick={() => onSelect("off")}
            onFocus={() => onSelect("off")}
            onPointerEnter={() => onHover("off")}
          />
        </div>
        {hud && <McHud model={hud} className="lcr-inventory-hud" />}
      </div>
    </section>
  );
}
