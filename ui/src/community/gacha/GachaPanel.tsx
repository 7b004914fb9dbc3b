import { useMemo, useRef, useState } from "react";
import { fetchGachaPools, fetchMcWallet, pullGacha } from "../../core/ipc/client";
import { Button } from "../../core/primitives/Button";
import { Card, CardContent } from "../../core/primitives/Card";
import { EmptyState } from "../../core/primitives/EmptyState";
import { useResource } from "../../core/primitives/useResource";
import { ItemName } from "../shared/ItemName";
import { type McWallet, WalletLine, readWallet } from "../shared/WalletLine";
import { failureText } from "../shared/failureText";
import { useRefocus } from "../shared/useRefocus";
import { rowKeys } from "../shared/read";
import { type GachaPool, type GachaPullResult, costText, pityText, poolsOf, rateChips, resultRows, resultsOf, shownName, withPull, withoutPull } from "./gachaRules";
import { CommunityFrame } from "../shared/CommunityFrame";

interface Gacha {
  pools: GachaPool[];
  wallet: McWallet;
}

async function loadGacha(): Promise<Gacha> {
  const [pools, wallet] = await Promise.all([fetchGachaPools(), fetchMcWallet()]);
  return { pools: poolsOf(pools), wallet: readWallet(wallet) };
}

export function GachaPanel() {
  const gacha = useResource(loadGacha);
  const [pulling, setPulling] = useState<ReadonlySet<string>>(new Set());
  const [results, setResults] = useState<GachaPullResult[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const running = useRef(new Set<string>());

  const keys = useMemo(() => rowKeys(gacha.data?.pools.map((p) => p.id) ?? []), [gacha.data]);

  const pull = async (pool: GachaPool, count: number) => {
    // a pool without an id cannot be pulled; a second click before the first answer sends nothing
    if (!pool.id || running.current.has(pool.id)) return;
    running.current.add(pool.id);
    setPulling((p) => withPull(p, pool.id));
    try {
      setResults(resultsOf(await pullGacha(pool.id, count)));
      setFailure(null);
      gacha.refresh();
    } catch (e) {
      setFailure(`뽑기 실패: ${failureText(e)}`);
    } finally {
      running.current.delete(pool.id);
      setPulling((p) => withoutPull(p, pool.id));
    }
  };

  return (
    <CommunityFrame
      resource={gacha}
      needsLinkMessage="Discord 연동 후 가챠를 이용할 수 있습니다."
      errorMessage="가챠를 불러오지 못했습니다."
    >
      {gacha.data && (
        <div className="lcr-col lcr-gap-16">
          <WalletLine wallet={gacha.data.wallet} />
          {failure && (
            <Card>
              <CardContent>
                <p className="lcr-shop-toast lcr-gacha-failure" role="alert">
                  {failure}
                </p>
              </CardContent>
            </Card>
          )}
          {gacha.data.pools.length === 0 ? (
            <EmptyState variant="inline" message="진행 중인 가챠가 없습니다" />
          ) : (
            <div className="lcr-shop-grid">
              {gacha.data.pools.map((p, i) => (
                <PoolCard key={keys[i]} pool={p} busy={pulling.has(p.id)} onPull={(count) => void pull(p, count)} />
              ))}
            </div>
          )}
          {results && <ResultsCard results={results} onDone={() => setResults(null)} />}
        </div>
      )}
    </CommunityFrame>
  );
}

function PoolCard({ pool, busy, onPull }: { pool: GachaPool; busy: boolean; onPull: (count: number) => void }) {
  const chips = rateChips(pool.rarityRates);
  const chipKeys = rowKeys(chips.map((c) => c.text));
  const buttons = useRef<HTMLDivElement>(null);
  useRefocus(busy, buttons);
  return (
    <Card className="lcr-gacha-pool">
      <CardContent className="lcr-col lcr-gap-8">
        <strong>{shownName(pool.name)}</strong>
        {pool.description ? <span className="lcr-muted lcr-text-xs">{pool.description}</span> : null}
        <span className="lcr-text-xs lcr-num">{costText(pool)}</span>
        <span className="lcr-muted lcr-text-xs lcr-num">{pityText(pool.pityCount)}</span>
        {pool.rarityRates.length > 0 && (
          <div className="lcr-row lcr-gap-8 lcr-text-xs">
            {chips.map((c, i) => (
              <span key={chipKeys[i]} className={c.className}>
                {c.text}
              </span>
            ))}
          </div>
        )}
        <span className="lcr-muted lcr-text-xs">당첨 무기는 인게임 우편함으로 지급됩니다.</span>
        <div className="lcr-row lcr-gap-8" ref={buttons}>
          <Button size="sm" disabled={busy || !pool.id} onClick={() => onPull(1)}>
            {busy ? "뽑는 중…" : "1회"}
          </Button>
          <Button size="sm" variant="primary" disabled={busy || !pool.id} onClick={() => onPull(10)}>
            {busy ? "뽑는 중…" : "10회"}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}

function ResultsCard({ results, onDone }: { results: GachaPullResult[]; onDone: () => void }) {
  const keys = rowKeys(results.map((r) => r.itemId));
  return (
    <Card className="lcr-gacha-results">
      <CardContent className="lcr-col lcr-gap-8">
        <strong>뽑기 결과</strong>
        <ul className="lcr-col lcr-gap-4 lcr-gacha-result-list" aria-label="뽑기 결과">
          {resultRows(results).map((r, i) => (
            <li key={keys[i]} className="lcr-row lcr-gap-8">
              <ItemName name={r.name} />
              <span className="lcr-muted lcr-text-xs">{r.rarity}</span>
              {r.pity && <span className="lcr-muted lcr-text-xs">천장</span>}
            </li>
          ))}
        </ul>
        <Button size="sm" onClick={onDone}>
          확인
        </Button>
      </CardContent>
    </Card>
  );
}
