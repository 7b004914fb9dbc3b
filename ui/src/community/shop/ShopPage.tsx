import "./shop.css";
import { type KeyboardEvent, useRef, useState } from "react";
import { fetchShopOrders } from "../../core/ipc/client";
import { useResource } from "../../core/primitives/useResource";
import { useViewer } from "../../core/viewer/viewerStore";
import { McGuiProvider } from "../../mc";
import { AuctionPanel } from "../auction/AuctionPanel";
import { EconomyPanel } from "../economy/EconomyPanel";
import { GachaPanel } from "../gacha/GachaPanel";
import { formatPoints } from "../shared/money";
import { ViewBoundary } from "../shared/ViewBoundary";
import { knownPoints } from "./goodsRules";
import { GoodsPanel } from "./GoodsPanel";
import { OrderHistory } from "./OrderHistory";
import { pendingCount, shownSegment, visibleSegments } from "./shopRules";

export interface ShopPageProps {
  rpgOpen: boolean;
  initialSub?: string;
}

/** The shop tab: the segment switch, the count of deliveries awaited, the points balance and the segment. */
export function ShopPage({ rpgOpen, initialSub = "items" }: ShopPageProps) {
  const [chosen, setChosen] = useState(initialSub);
  const orders = useResource(fetchShopOrders);
  const { wallet } = useViewer();
  const segments = visibleSegments(rpgOpen);
  const shown = shownSegment(chosen, rpgOpen);
  const pending = orders.phase === "ready" ? pendingCount(orders.data?.orders) : 0;
  const points = knownPoints(wallet);
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);

  // Arrow keys, Home and End move along the switch and open the segment reached.
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const at = segments.findIndex((s) => s.key === shown);
    const to =
      e.key === "ArrowRight" ? (at + 1) % segments.length
      : e.key === "ArrowLeft" ? (at - 1 + segments.length) % segments.length
      : e.key === "Home" ? 0
      : e.key === "End" ? segments.length - 1
      : -1;
    if (to < 0) return;
    e.preventDefault();
    setChosen(segments[to].key);
    tabs.current[to]?.focus();
  };

  return (
    <McGuiProvider className="lcr-shop-gui">
      <div className="lcr-col lcr-gap-16 lcr-shop">
        <div className="lcr-shop-head">
          <div className="lcr-segment" role="tablist" aria-label="상점" onKeyDown={onKeyDown}>
            {segments.map((s, i) => {
              const active = s.key === shown;
              return (
                <button
                  key={s.key}
                  ref={(el) => {
                    tabs.current[i] = el;
                  }}
                  type="button"
                  role="tab"
                  id={`lcr-shop-tab-${s.key}`}
                  aria-selected={active}
                  aria-controls="lcr-shop-panel"
                  tabIndex={active ? 0 : -1}
                  className={active ? "lcr-segment-item lcr-segment-item--active" : "lcr-segment-item"}
                  onClick={() => setChosen(s.key)}
                >
                  {s.label}
                </button>
              );
            })}
          </div>
          <span className="lcr-grow" />
          {pending > 0 && <span className="badge badge--info">지급 대기 {pending}</span>}
          <span className="lcr-shop-balance">
            <span className="lcr-shop-balance-label">보유</span>
            <span className="lcr-shop-balance-value lcr-num">
              {points === null ? "—" : formatPoints(points)}
            </span>
          </span>
        </div>
        <div id="lcr-shop-panel" role="tabpanel" aria-labelledby={`lcr-shop-tab-${shown}`}>
          {shown === "items" && (
            <ViewBoundary key="items" errorMessage="상점을 불러오지 못했습니다.">
              <GoodsPanel onPurchased={orders.refresh} />
            </ViewBoundary>
          )}
          {shown === "orders" && (
            <ViewBoundary key="orders" errorMessage="구매 내역을 불러오지 못했습니다." onRetry={orders.reload} resetKey={orders.data}>
              <OrderHistory resource={orders} />
            </ViewBoundary>
          )}
          {shown === "auction" && (
            <ViewBoundary key="auction" errorMessage="경매장을 불러오지 못했습니다.">
              <AuctionPanel />
            </ViewBoundary>
          )}
          {shown === "gacha" && (
            <ViewBoundary key="gacha" errorMessage="가챠를 불러오지 못했습니다.">
              <GachaPanel />
            </ViewBoundary>
          )}
          {shown === "economy" && (
            <ViewBoundary key="economy" errorMessage="경제 현황을 불러오지 못했습니다.">
              <EconomyPanel />
            </ViewBoundary>
          )}
        </div>
      </div>
    </McGuiProvider>
  );
}
