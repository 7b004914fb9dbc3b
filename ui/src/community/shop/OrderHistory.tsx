import { useMemo, useRef } from "react";
import { Badge } from "../../core/primitives/Badge";
import { EmptyState } from "../../core/primitives/EmptyState";
import type { Resource } from "../../core/primitives/useResource";
import { formatSeoulDateTime } from "../../core/text/format";
import { groupKo } from "../shared/money";
import { rowKeys } from "../shared/read";
import { useWindow } from "../shared/useWindow";
import { type Order, deliveryBadge, ordersOf } from "./goodsRules";
import { CommunityFrame } from "../shared/CommunityFrame";

/** Height of one order row, its border included. */
export const ORDER_ROW_HEIGHT = 45;

const DATE_OPTIONS: Intl.DateTimeFormatOptions = { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", hourCycle: "h23" };

export function OrderHistory({ resource }: { resource: Resource<{ orders: unknown[] }> }) {
  const raw = resource.data?.orders;
  const orders = useMemo(() => (Array.isArray(raw) ? ordersOf(raw) : []), [raw]);
  return (
    <CommunityFrame
      resource={resource}
      needsLinkMessage="Discord 연동 후 구매 내역을 볼 수 있습니다."
      errorMessage="구매 내역을 불러오지 못했습니다."
    >
      {orders.length === 0 ? <EmptyState variant="inline" message="구매 내역이 없습니다" /> : <OrderTable orders={orders} />}
    </CommunityFrame>
  );
}

/** The orders table; only the rows on screen are in the document. */
function OrderTable({ orders }: { orders: Order[] }) {
  const body = useRef<HTMLDivElement>(null);
  const win = useWindow(body, { count: orders.length, rowHeight: ORDER_ROW_HEIGHT, overscan: 8 });
  const keys = useMemo(() => rowKeys(orders.map((o) => o.id)), [orders]);
  return (
    // focusable so that the keyboard scrolls the list (the rows themselves hold nothing to act on)
    <section className="lcr-orders" role="table" aria-label="구매 내역" aria-rowcount={orders.length + 1} tabIndex={0}>
      <div className="lcr-orders-row lcr-orders-row--head" role="row" aria-rowindex={1}>
        <span role="columnheader" />
        <span role="columnheader">품목</span>
        <span role="columnheader">구매 일시</span>
        <span role="columnheader" className="lcr-orders-num">포인트</span>
        <span role="columnheader" className="lcr-orders-chip">지급</span>
      </div>
      <div ref={body} role="rowgroup" style={{ paddingTop: win.before, paddingBottom: win.after }}>
        {orders.slice(win.first, win.last).map((o, i) => (
          <OrderRow key={keys[win.first + i]} order={o} index={win.first + i + 2} />
        ))}
      </div>
    </section>
  );
}

function OrderRow({ order, index }: { order: Order; index: number }) {
  const badge = deliveryBadge(order.deliveryStatus);
  return (
    <div className="lcr-orders-row" role="row" aria-rowindex={index}>
      <span className="lcr-below-icon" aria-hidden="true" role="cell">
        {order.itemThumbnail ? <img src={order.itemThumbnail} alt="" /> : null}
      </span>
      <span className="lcr-below-text" role="cell">
        {order.itemName}
        {order.quantity > 1 && <span className="lcr-muted lcr-num"> ×{order.quantity}</span>}
      </span>
      <span className="lcr-orders-date lcr-num" role="cell">
        {formatSeoulDateTime(order.createdAt, DATE_OPTIONS)}
      </span>
      <span className="lcr-orders-num lcr-num lcr-num--end" role="cell">
        {order.totalPrice === null ? <span className="lcr-muted">—</span> : `${groupKo(order.totalPrice)}P`}
      </span>
      <span className="lcr-orders-chip" role="cell">
        {badge ? <Badge variant={badge.variant}>{badge.label}</Badge> : <span className="lcr-muted">—</span>}
      </span>
    </div>
  );
}
