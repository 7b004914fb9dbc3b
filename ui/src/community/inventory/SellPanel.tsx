// The sale panel: each priced material with the plain amount the player holds, sold one material at a time.
import { useState } from "react";
import { failureText, sellItems } from "../../core/ipc/client";
import { MC_TEXT_COLORS, McButton, McPanel, McSlot, McText } from "../../mc";
import { formatPoints } from "../points";
import { rowKeys } from "../shared/read";
import type { Snapshot } from "./inventoryRules";
import { type SellStatus, clampAmount, holdingText, sellLines, sellResultText, typedAmount } from "./sellRules";

export interface SellPanelProps {
  status: SellStatus;
  snapshot: Snapshot | null;
  onSettled: (sold: boolean) => void;
}

type Notice = { ok: boolean; text: string };

/** The success notice; an answer that cannot be worded shows the plain "판매 완료". */
function saleNotice(answer: unknown): string {
  try {
    return sellResultText(answer);
  } catch {
    return "판매 완료";
  }
}

export function SellPanel({ status, snapshot, onSettled }: SellPanelProps) {
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const [selling, setSelling] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const lines = sellLines(status.prices ?? [], snapshot);
  if (lines.length === 0) return null;
  const online = status.onlineServerId !== null && status.onlineServerId !== undefined;
  const keys = rowKeys(lines.map((line) => line.material));
  const busy = selling !== null;

  const sell = async (material: string, amount: number) => {
    setSelling(material);
    setNotice(null);
    let sold = false;
    try {
      const answer = await sellItems([{ material, amount }]);
      sold = true;
      setChosen({});
      setNotice({ ok: true, text: saleNotice(answer) });
    } catch (failure) {
      setNotice({ ok: false, text: failureText(failure) });
    } finally {
      // whatever the answer holds, the panel is released and the page reloads
      setSelling(null);
      onSettled(sold);
    }
  };

  return (
    <>
      <McPanel title="판매" className="lcr-inventory-sell">
        {lines.map((line, i) => {
          const amount = Object.hasOwn(chosen, line.material) ? clampAmount(chosen[line.material], line.available) : line.available;
          const set = (n: number) => setChosen((c) => ({ ...c, [line.material]: clampAmount(n, line.available) }));
          return (
            <div key={keys[i]} className="lcr-sell-line">
              <div className="lcr-sell-row">
                <McSlot item={line.icon} description={line.label} tabIndex={-1} />
                <div className="lcr-sell-what">
                  <McText value={line.label} color={MC_TEXT_COLORS.containerTitle} shadow={false} />
                  <McText value={holdingText(line)} color={MC_TEXT_COLORS.containerTitle} shadow={false} />
                </div>
              </div>
              <div className="lcr-sell-act">
                <McButton
                  label="−"
                  className="lcr-sell-step"
                  aria-label={`${line.label} 수량 감소`}
                  disabled={busy || amount <= 1}
                  onClick={() => set(amount - 1)}
                />
                <input
                  className="lcr-sell-qty mc-text"
                  inputMode="numeric"
                  aria-label={`${line.label} 판매 수량`}
                  value={amount}
                  disabled={busy || line.available === 0}
                  onChange={(e) => set(typedAmount(e.target.value))}
                />
                <McButton
                  label="+"
                  className="lcr-sell-step"
                  aria-label={`${line.label} 수량 증가`}
                  disabled={busy || amount >= line.available}
                  onClick={() => set(amount + 1)}
                />
                <McButton
                  className="lcr-sell-go"
                  label={!online ? "미접속" : selling === line.material ? "판매 중…" : `판매 · ${formatPoints(amount * line.pointsPerUnit)}`}
                  // a line without a material names nothing to sell
                  disabled={!online || busy || amount < 1 || !line.material}
                  onClick={() => void sell(line.material, amount)}
                />
              </div>
            </div>
          );
        })}
      </McPanel>
      {notice && (
        <div className="lcr-inventory-sell-notice">
          {notice.ok ? (
            <span className="badge badge--ok" role="status">
              {notice.text}
            </span>
          ) : (
            <p className="lcr-account-error" role="alert">
              {notice.text}
            </p>
          )}
        </div>
      )}
    </>
  );
}
