import { currencyLabel } from "../labels";
import { groupKo } from "./money";

/** The in-game wallet's gold and gems. */
export function WalletLine({ wallet }: { wallet: { gold: number; gem: number } }) {
  return (
    <div className="lcr-row lcr-auction-wallet">
      <span className="lcr-auction-balance lcr-auction-balance--gold">
        <span className="lcr-muted lcr-text-xs">{currencyLabel("GOLD")}</span> {groupKo(wallet.gold)}
      </span>
      <span className="lcr-auction-balance lcr-auction-balance--gem">
        <span className="lcr-muted lcr-text-xs">{currencyLabel("GEM")}</span> {groupKo(wallet.gem)}
      </span>
    </div>
  );
}
