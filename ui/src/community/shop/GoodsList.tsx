import { useRef, useState } from "react";
import { fetchShopItems, purchaseShopItem } from "../../core/ipc/client";
import { EmptyState } from "../../core/primitives/EmptyState";
import { useViewer, viewerStore } from "../../core/viewer/viewerStore";
import { failureText } from "../shared/failureText";
import { fieldsOf, numberOr, rowKeys, textOr } from "../shared/read";
import { GoodsCard } from "./GoodsCard";
import { type Goods, categoryChips, goodsOf, goodsState, knownPoints } from "./goodsRules";
import { PurchaseDialog } from "./PurchaseDialog";

export interface GoodsListProps {
  items: Goods[];
  reload: () => void;
  onPurchased?: () => void;
}

/** The category chips, the goods grid and the purchase flow. */
export function GoodsList({ items, reload, onPurchased }: GoodsListProps) {
  const [category, setCategory] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Goods | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [lastPurchase, setLastPurchase] = useState<string | null>(null);
  const points = knownPoints(useViewer().wallet);
  const inFlight = useRef(false);

  if (items.length === 0) return <EmptyState variant="inline" message="등록된 상품이 없습니다" />;

  const shown = category === null ? items : items.filter((g) => g.category === category);
  const cardKeys = rowKeys(shown.map((g) => g.id));
  const chips = categoryChips(items);
  // "전체" has no category: its key is its place
  const chipKeys = rowKeys(chips.map((c) => c.key ?? ""));
  const cancel = () => {
    setDialog(null);
    setError(null);
  };
  const confirm = async (quantity: number) => {
    // a second click before the answer sends nothing, and goods that cannot be bought are never sent
    if (!dialog || inFlight.current || !goodsState(dialog).buyable) return;
    const goods = dialog;
    inFlight.current = true;
    setBusy(true);
    setError(null);
    try {
      const answer = fieldsOf(await purchaseShopItem(goods.id, quantity, goods.pointsPrice ?? 0));
      setDialog(null);
      setLastPurchase(`${textOr(answer.itemName, goods.name)} ×${numberOr(answer.quantity, quantity)}`);
      reload();
      onPurchased?.();
      // The points balance in the top bar and the next dialog follow the purchase at once.
      void viewerStore.revalidate();
    } catch (e) {
      setError(failureText(e));
      // The goods as they are now (a changed price above all), shown in the open dialog to confirm again.
      try {
        const same = goodsOf(await fetchShopItems()).find((g) => g.id === goods.id);
        if (same) setDialog((d) => (d && d.id === goods.id ? same : d));
      } catch {
        // the dialog keeps the goods it had
      }
      // and the grid behind it agrees with them, without the loading face
      reload();
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  return (
    <div className="lcr-col lcr-gap-16">
      <div className="lcr-chip-row" role="tablist" aria-label="분류">
        {chips.map((chip, i) => {
          const active = chip.key === category;
          return (
            <button
              key={chipKeys[i]}
              type="button"
              role="tab"
              aria-selected={active}
              className={active ? "lcr-filter-chip lcr-filter-chip--active" : "lcr-filter-chip"}
              onClick={() => setCategory(chip.key)}
            >
              {chip.label} <span className="lcr-filter-chip-count lcr-num">{chip.count}</span>
            </button>
          );
        })}
        <span className="lcr-grow" />
        {lastPurchase && (
          <span className="badge badge--ok" role="status">
            구매 완료 · {lastPurchase}
          </span>
        )}
      </div>
      <div className="lcr-goods-grid">
        {shown.map((g, i) => (
          <GoodsCard key={cardKeys[i]} item={g} onBuy={setDialog} />
        ))}
      </div>
      {dialog && (
        <PurchaseDialog item={dialog} userPoints={points} onConfirm={confirm} onCancel={cancel} busy={busy} errorMessage={error} />
      )}
    </div>
  );
}
