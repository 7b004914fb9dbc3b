import { Button } from "../../core/primitives/Button";
import { Card, CardContent } from "../../core/primitives/Card";
import { formatSeoulShort } from "../labels";
import { ItemName } from "../shared/ItemName";
import { type AuctionListing, amountText, shownPrice } from "./auctionRules";
import { RarityChip } from "./RarityChip";

export interface AuctionCardProps {
  listing: AuctionListing;
  onBid: (listing: AuctionListing) => void;
  onBuyout: (listing: AuctionListing) => void;
  busy: boolean;
}

/** A listing without an id is shown without live actions: its bid and buy-out would have no address. */
export function AuctionCard({ listing, onBid, onBuyout, busy }: AuctionCardProps) {
  const off = busy || !listing.id;
  const price = listing.currency ? `lcr-auction-price lcr-auction-price--${listing.currency.toLowerCase()} lcr-num` : "lcr-auction-price lcr-num";
  return (
    <Card className="lcr-auction-card">
      <CardContent>
        <div className="lcr-row-between lcr-auction-card-head">
          <ItemName className="lcr-auction-card-name" name={listing.itemName} />
          <RarityChip rarity={listing.itemRarity} />
        </div>
        <dl className="lcr-auction-card-dl">
          <div className="lcr-row-between">
            <dt className="lcr-muted lcr-text-sm">현재가</dt>
            <dd className={price}>{amountText(shownPrice(listing), listing.currency)}</dd>
          </div>
          {listing.buyoutPrice !== null && (
            <div className="lcr-row-between">
              <dt className="lcr-muted lcr-text-sm">즉시구매</dt>
              <dd className={price}>{amountText(listing.buyoutPrice, listing.currency)}</dd>
            </div>
          )}
          <div className="lcr-row-between">
            <dt className="lcr-muted lcr-text-sm">마감</dt>
            <dd className="lcr-text-sm lcr-num">{formatSeoulShort(listing.expiresAt) || "—"}</dd>
          </div>
        </dl>
        <div className="lcr-auction-card-actions">
          {listing.buyoutPrice !== null && (
            <Button size="sm" block disabled={off} onClick={() => onBuyout(listing)}>
              즉시구매
            </Button>
          )}
          <Button size="sm" block variant="primary" disabled={off} onClick={() => onBid(listing)}>
            입찰하기
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
