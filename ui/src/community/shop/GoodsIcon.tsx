import { useMemo } from "react";
import { McItemIcon, itemIdFromGiveCommand } from "../../mc";
import type { Goods } from "./goodsRules";

/** The goods' picture: its thumbnail, else the game item its give command hands out, else nothing. */
export function GoodsIcon({ item }: { item: Goods }) {
  const command = item.mcItemData?.command;
  const id = useMemo(() => (typeof command === "string" ? itemIdFromGiveCommand(command) : null), [command]);
  const mcItem = useMemo(() => (id ? { id, count: 1 } : null), [id]);
  if (item.thumbnail) return <img className="lcr-goods-icon-img" src={item.thumbnail} alt="" loading="lazy" />;
  if (mcItem) return <McItemIcon item={mcItem} className="lcr-goods-icon-mc" />;
  return null;
}
