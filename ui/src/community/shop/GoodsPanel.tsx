import { fetchShopItems } from "../../core/ipc/client";
import { useResource } from "../../core/primitives/useResource";
import { SkeletonGrid } from "../shared/Skeleton";
import { goodsOf } from "./goodsRules";
import { GoodsList } from "./GoodsList";
import { CommunityFrame } from "../shared/CommunityFrame";

export function GoodsPanel({ onPurchased }: { onPurchased?: () => void }) {
  const goods = useResource(() => fetchShopItems().then(goodsOf));
  return (
    <CommunityFrame
      resource={goods}
      needsLinkMessage="Discord 연동 후 상점을 이용할 수 있습니다."
      errorMessage="상점을 불러오지 못했습니다."
      loadingSlot={<SkeletonGrid count={8} />}
    >
      <GoodsList items={goods.data ?? []} reload={goods.refresh} onPurchased={onPurchased} />
    </CommunityFrame>
  );
}
