import { currencyLabel } from "../labels";
import { groupKo } from "./money";
import { fieldsOf, numberOrNull } from "./read";

/** The in-game wallet's balances; null when the answer does not give one. */
export interface McWallet {
  gold: number | null;
  gem: number | null;
}

/** The balances of a `fetch_mc_wallet` answer. */
export function readWallet(answer: unknown): McWallet {
  const w = fieldsOf(answer);
  return { gold: numberOrNull(w.gold), gem: numberOrNull(w.gem) };
}

/** The in-game wallet's gold and gems; a balance that is not known reads "—". */
export function WalletLine({ wallet }: { wallet: McWallet }) {
  return (
    <div className="lcr-row lcr-auction-wallet">
      <span className="lcr-auction-balance lcr-auction-balance--gold lcr-num">
        <span className="lcr-muted lcr-text-xs">{currencyLabel("GOLD")}</span> {groupKo(wallet.gold)}
      </span>
      <span className="lcr-auction-balance lcr-auction-balance--gem lcr-num">
        <span className="lcr-muted lcr-text-xs">{currencyLabel("GEM")}</span> {groupKo(wallet.gem)}
      </span>
    </div>
  );
}
