import { DELIVERY_STATUS_BADGES, deliveryRows, deliveryStatusLabel } from "../../community/labels";
import { idText, rowKeys } from "../../community/shared/read";
import { fetchShopOrders } from "../ipc/client";
import { Badge } from "../primitives/Badge";
import { useResource } from "../primitives/useResource";
import { CardFailure } from "./NewsCard";


function StatusBadge({ status }: { status: unknown }) {
  if (typeof status !== "string") return <Badge />;
  // own entries only: a status such as "toString" is shown as it is
  const variant = Object.hasOwn(DELIVERY_STATUS_BADGES, status) ? DELIVERY_STATUS_BADGES[status] : "default";
  return <Badge variant={variant}>{deliveryStatusLabel(status)}</Badge>;
}

/** The player's latest deliveries from the shop, with the way to the purchase history. */
export function DeliveryCard({ onOpenOrders }: { onOpenOrders: () => void }) {
  const orders = useResource(fetchShopOrders);
  const rows = orders.phase === "ready" ? deliveryRows(orders.data?.orders) : [];
  const keys = rowKeys(rows.map((o) => idText(o.id)));
  return (
    <section className="lcr-below-card" aria-label="배달">
      <div className="lcr-below-head">
        <span className="lcr-below-title">배달</span>
        <button type="button" className="lcr-below-link" onClick={onOpenOrders}>
          구매 내역
        </button>
      </div>
      {orders.phase === "ready" &&
        (rows.length > 0 ? (
          rows.map((o, i) => (
            <div key={keys[i]} className="lcr-below-row">
              {typeof o.itemThumbnail === "string" && o.itemThumbnail && <img className="lcr-below-icon" src={o.itemThumbnail} alt="" />}
              <span className="lcr-below-text">
                {typeof o.itemName === "string" ? o.itemName : ""}
                {typeof o.quantity === "number" && o.quantity > 1 && ` ×${o.quantity}`}
              </span>
              <StatusBadge status={o.deliveryStatus ?? undefined} />
            </div>
          ))
        ) : (
          <div className="lcr-below-row lcr-muted">없음</div>
        ))}
      {(orders.phase === "error" || orders.phase === "needs-link") && <CardFailure onRetry={orders.reload} />}
    </section>
  );
}
