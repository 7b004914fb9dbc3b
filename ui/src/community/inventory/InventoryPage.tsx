// The inventory page: the player's last inventory report drawn as the game would, with the sale panel.
import "./inventory.css";
import { useMemo, useState } from "react";
import { useAuthState } from "../../core/auth/AuthProvider";
import { selectIdentity } from "../../core/auth/controller";
import { fetchInventory, fetchSellStatus } from "../../core/ipc/client";
import { useResource } from "../../core/primitives/useResource";
import { viewerStore } from "../../core/viewer/viewerStore";
import { McGuiProvider, McPanel, McTooltip } from "../../mc";
import { InventoryGrid } from "./InventoryGrid";
import { type InventoryLoad, InventoryStage } from "./InventoryStage";
import { defaultKey, itemOfKey, saleSnapshot, shownSnapshot, slotLabel, snapshotView, snapshotsOf } from "./inventoryRules";
import { SellPanel } from "./SellPanel";
import { ViewBoundary } from "../shared/ViewBoundary";
import { readSellStatus } from "./sellRules";

const sameUuid = (a: unknown, b: unknown) =>
  typeof a === "string" && typeof b === "string" && a.replace(/-/g, "").toLowerCase() === b.replace(/-/g, "").toLowerCase();
const text = (v: unknown) => (typeof v === "string" && v ? v : null);

export function InventoryPage() {
  const inventory = useResource(fetchInventory);
  const prices = useResource(() => fetchSellStatus().then(readSellStatus));
  const identity = selectIdentity(useAuthState());
  const [picked, setPicked] = useState<string | null>(null);
  const [choice, setChoice] = useState<{ key: string; serverId: string } | null>(null);
  const [hovered, setHovered] = useState<string | null>(null);
  const [showEquipment, setShowEquipment] = useState(true);

  const answer = inventory.data;
  const snapshots = useMemo(() => snapshotsOf(answer), [answer]);
  const snapshot = shownSnapshot(snapshots, picked);
  const view = useMemo(() => snapshotView(snapshot), [snapshot]);
  const load: InventoryLoad =
    inventory.phase === "loading" ? "loading" : inventory.phase === "error" ? "error" : snapshot ? "ready" : "empty";

  const serverId = snapshot?.serverId ?? "";
  const selected = choice && choice.serverId === serverId ? choice.key : defaultKey(view);
  const select = (key: string) => setChoice({ key, serverId });
  const detailKey = hovered ?? selected;
  const detail = itemOfKey(view, detailKey);

  const name = text(identity?.expectedMcUsername) ?? text(identity?.mcUsername) ?? "—";
  const skinUuid =
    text(identity?.expectedMcUuid) && !sameUuid(identity?.expectedMcUuid, identity?.mcUuid) ? (identity!.expectedMcUuid as string) : undefined;

  const settled = (sold: boolean) => {
    inventory.reload();
    prices.reload();
    // The points balance in the top bar follows a sale at once.
    if (sold) void viewerStore.revalidate();
  };

  return (
    <McGuiProvider className="lcr-inventory-root">
      <div className="lcr-inventory">
        <ViewBoundary onRetry={inventory.reload} resetKey={answer}>
          <InventoryStage
            name={name}
            skinUuid={skinUuid}
            snapshot={snapshot}
            snapshots={snapshots}
            onPickServer={setPicked}
            view={view}
            load={load}
            onRetry={inventory.reload}
            showEquipment={showEquipment}
            onToggleEquipment={() => setShowEquipment((v) => !v)}
            selected={selected}
            onSelect={select}
            onHover={setHovered}
          />
        </ViewBoundary>
        <div className="lcr-inventory-side">
          <McPanel title="인벤토리" className="lcr-inventory-bag">
            <ViewBoundary onRetry={inventory.reload} resetKey={answer}>
              <InventoryGrid view={view} selected={selected} onSelect={select} onHover={setHovered} />
            </ViewBoundary>
          </McPanel>
          {/* kept through the reload after a sale, with its notice; a failed load hides it */}
          {prices.data && (prices.phase === "ready" || prices.phase === "loading") && (
            <ViewBoundary onRetry={() => settled(false)} resetKey={prices.data}>
              <SellPanel status={prices.data} snapshot={saleSnapshot(snapshots, snapshot, prices.data.onlineServerId)} onSettled={settled} />
            </ViewBoundary>
          )}
          {detail && detailKey && (
            <ViewBoundary resetKey={detail}>
              <McTooltip item={detail} className="lcr-inventory-detail" lines={[{ text: slotLabel(view, detailKey), color: "dark_gray" }]} />
            </ViewBoundary>
          )}
        </div>
      </div>
    </McGuiProvider>
  );
}
