import { useRef, useState } from "react";
import { Button } from "../../core/primitives/Button";
import { Dialog } from "../../core/primitives/Dialog";
import { ItemName } from "../shared/ItemName";
import { formatPoints } from "../shared/money";
import { useRefocus } from "../shared/useRefocus";
import { GoodsIcon } from "./GoodsIcon";
import { type Goods, clampQuantity, goodsState, maxQuantity, purchaseSums } from "./goodsRules";

export interface PurchaseDialogProps {
  item: Goods;
  userPoints: number | null;
  onConfirm: (quantity: number) => void;
  onCancel: () => void;
  busy?: boolean;
  errorMessage?: string | null;
}

export function PurchaseDialog({ item, userPoints, onConfirm, onCancel, busy = false, errorMessage }: PurchaseDialogProps) {
  const [quantity, setQuantity] = useState(1);
  const max = maxQuantity(item.stock);
  const sums = purchaseSums(item.pointsPrice, quantity, userPoints);
  // goods re-read after a failure may have lost their price, stock or activity: then they cannot be bought
  const { buyable } = goodsState(item);
  const step = (by: number) => setQuantity((q) => clampQuantity(q + by, max));
  const actions = useRef<HTMLDivElement>(null);
  useRefocus(busy, actions);

  return (
    <Dialog
      labelledBy="lcr-purchase-title"
      dialogClassName="lcr-col lcr-gap-16"
      onClose={busy ? undefined : onCancel}
      dismissOnOverlayClick={!busy}
    >
      <div className="lcr-buy-head">
        <span className="lcr-goods-icon lcr-goods-icon--sm" aria-hidden="true">
          <GoodsIcon item={item} />
        </span>
        <div className="lcr-col lcr-gap-4">
          <h2 id="lcr-purchase-title" className="lcr-dialog-title">
            <ItemName name={item.name} />
          </h2>
          <span className="lcr-buy-unit lcr-num">{formatPoints(sums.unit)} / 개</span>
        </div>
      </div>
      <div className="lcr-buy-qty">
        <span>수량</span>
        <div className="lcr-buy-stepper">
          <button type="button" className="lcr-row-btn" aria-label="수량 감소" disabled={busy || quantity <= 1} onClick={() => step(-1)}>
            −
          </button>
          <span className="lcr-buy-qty-val lcr-num" aria-live="polite">
            {quantity}
          </span>
          <button type="button" className="lcr-row-btn" aria-label="수량 증가" disabled={busy || quantity >= max} onClick={() => step(1)}>
            +
          </button>
        </div>
      </div>
      <div className="lcr-buy-summary">
        <div className="lcr-buy-line">
          <span>합계</span>
          <span className="lcr-buy-total lcr-num">{formatPoints(sums.total)}</span>
        </div>
        <div className={sums.short ? "lcr-buy-line lcr-buy-line--sub lcr-buy-line--short" : "lcr-buy-line lcr-buy-line--sub"}>
          <span>구매 후 잔액</span>
          <span className="lcr-num">{sums.after === null ? "—" : formatPoints(sums.after)}</span>
        </div>
      </div>
      {errorMessage && (
        <p className="lcr-account-error" role="alert">
          {errorMessage}
        </p>
      )}
      <div className="lcr-dialog-actions" ref={actions}>
        <Button variant="ghost" disabled={busy} onClick={onCancel}>
          취소
        </Button>
        <Button variant="primary" disabled={busy || sums.short || !buyable} onClick={() => onConfirm(quantity)}>
          {busy ? "구매 중…" : "구매"}
        </Button>
      </div>
    </Dialog>
  );
}
