import "./economy.css";
import { useMemo } from "react";
import { fetchEconomyHealth } from "../../core/ipc/client";
import { Card, CardContent, CardHeader, CardTitle } from "../../core/primitives/Card";
import { useResource } from "../../core/primitives/useResource";
import { groupKo } from "../shared/money";
import { rowKeys } from "../shared/read";
import { type EconomyHealth, barWidths, ratioBadge, ratioLabel, readEconomy } from "./economyRules";
import { EconomyStat } from "./EconomyStat";
import { CommunityFrame } from "../shared/CommunityFrame";

export function EconomyPanel() {
  const health = useResource(() => fetchEconomyHealth().then(readEconomy));
  return (
    <CommunityFrame
      resource={health}
      needsLinkMessage="Discord 연동 후 경제 현황을 볼 수 있습니다."
      errorMessage="경제 현황을 불러오지 못했습니다."
    >
      {health.data && <EconomyCards health={health.data} />}
    </CommunityFrame>
  );
}

function EconomyCards({ health }: { health: EconomyHealth }) {
  const badge = ratioBadge(health.goldFlow);
  const bands = health.distribution;
  const widths = useMemo(() => barWidths(bands.map((b) => b.count)), [bands]);
  const keys = useMemo(() => rowKeys(bands.map((b) => b.label)), [bands]);
  return (
    <div className="lcr-col lcr-gap-16">
      <Card>
        <CardHeader>
          <CardTitle>유통 현황</CardTitle>
        </CardHeader>
        <CardContent>
          <div className="lcr-econ-stats">
            <EconomyStat label="유통 골드" value={health.circulatingGold} unit="G" />
            <EconomyStat label="유통 보석" value={health.circulatingGem} unit="💎" />
            <EconomyStat label="지갑 수" value={health.walletCount} unit="명" />
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>지갑 유입 · 유출 / 발행 균형</CardTitle>
        </CardHeader>
        <CardContent className="lcr-col lcr-gap-12">
          <div className="lcr-econ-stats">
            <EconomyStat label="누적 유입" value={health.totalGoldEarned} unit="G" />
            <EconomyStat label="누적 유출" value={health.totalGoldSpent} unit="G" />
          </div>
          <div className="lcr-row-between lcr-econ-ratio">
            <span className="lcr-text-sm lcr-num">{ratioLabel(health.goldFlow)}</span>
            <span className={`lcr-econ-ratio-badge lcr-econ-ratio-badge--${badge.tone} lcr-num`}>{badge.text}</span>
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>골드 분포</CardTitle>
        </CardHeader>
        <CardContent className="lcr-col lcr-gap-8">
          {bands.map((b, i) => (
            <div key={keys[i]} className="lcr-econ-dist-row">
              <span className="lcr-econ-dist-label">{b.label}</span>
              <span className="lcr-econ-dist-bar">
                <span style={{ width: `${widths[i]}%` }} />
              </span>
              <span className="lcr-econ-dist-count lcr-num lcr-num--end">{groupKo(b.count)}</span>
            </div>
          ))}
        </CardContent>
      </Card>
    </div>
  );
}
