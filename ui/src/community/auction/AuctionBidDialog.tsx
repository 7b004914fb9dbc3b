import { useRef, useState } from "react";
import { Button } from "../../core/primitives/Button";
import { Dialog } from "../../core/primitives/Dialog";
import { currencyLabel } from "../labels";
import { ItemName } from "../shared/ItemName";
import { useRefocus } from "../shared/useRefocus";
import type { McWallet } from "../shared/WalletLine";
import { type AuctionListing, amountText, balanceFor, checkBid, minimumBid, shownPrice } from "./auctionRules";
import { RarityChip } from "./RarityChip";

export interface AuctionBidDialogProps {
  listing: AuctionListing;
  wallet: McWallet;
  onConfirm: (amount: number) => void;
  onCancel: () => void;
  busy?: boolean;
  errorMessage?: string | null;
}

export function AuctionBidDialog({ listing, wallet, onConfirm, onCancel, busy = false, errorMessage }: AuctionBidDialogProps) {
  const minimum = minimumBid(listing);
  const balance = balanceFor(listing, wallet);
  const currency = currencyLabel(listing.currency);
  const [text, setText] = useState(minimum === null ? "" : String(minimum));
  const bid = checkBid(text, minimum, balance);
  const actions = useRef<HTMLDivElement>(null);
  useRefocus(busy, actions);
  const submit = () => {
    if (!busy && bid.valid && bid.amount !== null) onConfirm(bid.amount);
  };

  return (
    <Dialog labelledBy="lcr-auction-bid-title" dialogClassName="lcr-col lcr-gap-16" onClose={busy ? undefined : onCancel} dismissOnOverlayClick={!busy}>
      <div className="lcr-col lcr-gap-8">
        <h2 id="lcr-auction-bid-title" className="lcr-dialog-title">
          입찰하기
        </h2>
        <div className="lcr-row">
          <RarityChip rarity={listing.itemRarity} />
          <strong>
            <ItemName name={listing.itemName} />
          </strong>
        </div>
      </div>
      <div className="lcr-col lcr-gap-8 lcr-purchase-summary">
        <div className="lcr-row-between">
          <span className="lcr-muted lcr-text-sm">현재가</span>
          <span className="lcr-num">{amountText(shownPrice(listing), listing.currency)}</span>
        </div>
        <div className="lcr-row-between">
          <span className="lcr-muted lcr-text-sm">최소 입찰</span>
          <span className="lcr-num">{amountText(minimum, listing.currency)}</span>
        </div>
        <div className="lcr-row-between">
          <span className="lcr-muted lcr-text-sm">보유 {currency}</span>
          <span className={bid.insufficient ? "lcr-purchase-insufficient lcr-num" : "lcr-num"}>{amountText(balance, listing.currency)}</span>
        </div>
      </div>
      <form
        className="lcr-col lcr-gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <label className="lcr-text-sm" htmlFor="lcr-auction-bid-input">
          입찰 금액
        </label>
        <input
          id="lcr-auction-bid-input"
          className="lcr-input"
          type="number"
          inputMode="numeric"
          min={minimum ?? 1}
          step={1}
          value={text}
          disabled={busy}
          onChange={(e) => setText(e.target.value)}
        />
        {bid.insufficient ? (
          <span className="lcr-purchase-insufficient lcr-text-xs">{currency}가 부족합니다.</span>
        ) : !bid.valid && minimum !== null ? (
          <span className="lcr-muted lcr-text-xs">최소 입찰 <span className="lcr-num">{amountText(minimum, listing.currency)}</span> 이상을 입력하세요.</span>
        ) : null}
      </form>
      <p className="lcr-muted lcr-text-xs lcr-auction-note">
        낙찰 시 아이템은 게임 접속 시 우편함에서 수령합니다. 추월되면 입찰액은 자동 환불됩니다.
      </p>
      {errorMessage && <p className="lcr-purchase-insufficient lcr-text-sm" role="alert">{errorMessage}</p>}
      <div className="lcr-row lcr-auction-bid-actions" ref={actions}>
        <Button variant="ghost" disabled={busy} onClick={onCancel}>
          취소
        </Button>
        <Button variant="primary" disabled={busy || !bid.valid} onClick={submit}>
          {busy ? "입찰 중…" : "입찰"}
        </Button>
      </div>
    </Dialog>
  );
}
