import { ItemName } from "../shared/ItemName";
import { groupKo } from "../shared/money";
import { GoodsIcon } from "./GoodsIcon";
import { type Goods, goodsState } from "./goodsRules";

export function GoodsCard({ item, onBuy }: { item: Goods; onBuy: (item: Goods) => void }) {
  const { soldOut, buyable } = goodsState(item);
  return (
    <button
      type="button"
      className="lcr-goods-card"
      disabled={!buyable}
      aria-label={`${item.name} 구매`}
      onClick={() => onBuy(item)}
    >
      <span className="lcr-goods-icon" aria-hidden="true">
        <GoodsIcon item={item} />
      </span>
      <ItemName className="lcr-goods-name" name={item.name} />
      <span className="lcr-goods-meta">
        {item.pointsPrice !== null && item.pointsPrice !== undefined && (
          <span className="lcr-goods-price lcr-num">
            <span className="lcr-coin" />
            {groupKo(item.pointsPrice)}P
          </span>
        )}
        {soldOut ? (
          <span className="lcr-goods-stock lcr-goods-stock--out">품절</span>
        ) : item.stock !== null && item.stock !== undefined ? (
          <span className="lcr-goods-stock lcr-num">재고 {item.stock}</span>
        ) : null}
      </span>
    </button>
  );
}
