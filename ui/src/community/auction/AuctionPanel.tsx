import { useMemo, useRef, useState } from "react";
import { buyoutAuction, fetchAuctions, fetchMcWallet, placeAuctionBid } from "../../core/ipc/client";
import { Card, CardContent } from "../../core/primitives/Card";
import { EmptyState } from "../../core/primitives/EmptyState";
import { useResource } from "../../core/primitives/useResource";
import { rowKeys } from "../shared/read";
import { type McWallet, WalletLine, readWallet } from "../shared/WalletLine";
import { failureText } from "../shared/failureText";
import { useWindow } from "../shared/useWindow";
import { AuctionBidDialog } from "./AuctionBidDialog";
import { AuctionCard } from "./AuctionCard";
import { type AuctionListing, listingsOf } from "./auctionRules";
import { CommunityFrame } from "../shared/CommunityFrame";

/** One row of auction cards, its gap included: the cards have one fixed height so that rows can be skipped. */
export const AUCTION_ROW_HEIGHT = 232;
const COLUMN = { min: 180, gap: 12 };

interface Board {
  items: AuctionListing[];
  wallet: McWallet;
}

async function loadBoard(): Promise<Board> {
  const [list, wallet] = await Promise.all([fetchAuctions(), fetchMcWallet()]);
  return { items: listingsOf(list), wallet: readWallet(wallet) };
}

export function AuctionPanel() {
  const board = useResource(loadBoard);
  return (
    <CommunityFrame
      resource={board}
      needsLinkMessage="Discord 연동 후 경매장을 이용할 수 있습니다."
      errorMessage="경매장을 불러오지 못했습니다."
    >
      {board.data && <AuctionBoard board={board.data} reload={board.refresh} />}
    </CommunityFrame>
  );
}

function AuctionBoard({ board, reload }: { board: Board; reload: () => void }) {
  const [dialog, setDialog] = useState<AuctionListing | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ text: string; failed: boolean } | null>(null);
  const grid = useRef<HTMLDivElement>(null);
  const inFlight = useRef(false);
  const win = useWindow(grid, { count: board.items.length, rowHeight: AUCTION_ROW_HEIGHT, column: COLUMN });
  const keys = useMemo(() => rowKeys(board.items.map((a) => a.id)), [board.items]);

  const bid = async (amount: number) => {
    // a listing without an id has no address to bid at
    if (!dialog?.id || inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError(null);
    try {
      await placeAuctionBid(dialog.id, amount);
      setDialog(null);
      setNotice({ text: "입찰 완료 — 추월 시 자동 환불됩니다.", failed: false });
      reload();
    } catch (e) {
      setError(failureText(e));
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };
  const buyout = async (listing: AuctionListing) => {
    if (!listing.id || inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    try {
      await buyoutAuction(listing.id);
      setNotice({ text: "낙찰 완료 — 게임 접속 시 우편함에서 수령하세요.", failed: false });
      reload();
    } catch (e) {
      setNotice({ text: `즉시구매 실패: ${failureText(e)}`, failed: true });
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  return (
    <div className="lcr-col lcr-gap-16">
      <WalletLine wallet={board.wallet} />
      {notice && (
        <Card>
          <CardContent>
            <p className={notice.failed ? "lcr-shop-toast lcr-shop-toast--failure" : "lcr-shop-toast"} role="status">
              {notice.text}
            </p>
          </CardContent>
        </Card>
      )}
      {board.items.length === 0 ? (
        <EmptyState variant="inline" message="진행 중인 경매가 없습니다" />
      ) : (
        <div
          ref={grid}
          className="lcr-shop-grid lcr-auction-grid"
          style={{ paddingTop: win.before, paddingBottom: win.after, gridAutoRows: AUCTION_ROW_HEIGHT - COLUMN.gap }}
        >
          {board.items.slice(win.first, win.last).map((a, i) => (
            <AuctionCard
              key={keys[win.first + i]}
              listing={a}
              busy={busy}
              onBid={(l) => {
                setError(null);
                setDialog(l);
              }}
              onBuyout={buyout}
            />
          ))}
        </div>
      )}
      {dialog && (
        <AuctionBidDialog
          listing={dialog}
          wallet={board.wallet}
          onConfirm={bid}
          onCancel={() => {
            setDialog(null);
            setError(null);
          }}
          busy={busy}
          errorMessage={error}
        />
      )}
    </div>
  );
}
