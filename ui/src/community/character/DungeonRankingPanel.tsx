// The dungeon sub-tab: a tab per dungeon with its best clear times, and the player's own clears.
import { useMemo, useState } from "react";
import { fetchDungeonRanking, fetchDungeons, fetchMyClears } from "../../core/ipc/client";
import { Badge } from "../../core/primitives/Badge";
import { EmptyState } from "../../core/primitives/EmptyState";
import { LOADING_TEXT, ResourceFrame } from "../../core/primitives/ResourceFrame";
import { useResource } from "../../core/primitives/useResource";
import { rowKeys } from "../shared/read";
import { type Dungeon, type OwnClear, clearsOf, dungeonsOf, formatClearTime, partyText, rankBadge, rankingOf } from "./characterRules";
import { TabRow, TitledCard } from "./parts";

type Loaded = { dungeons: Dungeon[]; clears: OwnClear[] };

async function loadDungeons(): Promise<Loaded> {
  const [list, mine] = await Promise.all([fetchDungeons(), fetchMyClears(1, 20)]);
  return { dungeons: dungeonsOf(list), clears: clearsOf(mine) };
}

export function DungeonRankingPanel() {
  const r = useResource(loadDungeons);
  return (
    <ResourceFrame
      phase={r.phase}
      error={r.error}
      onRetry={r.reload}
      needsLinkMessage="Discord 연동 후 던전 랭킹을 볼 수 있습니다."
      needsLinkSubMessage="계정 탭에서 연동을 완료해 주세요."
      errorMessage="던전 정보를 불러오지 못했습니다."
    >
      {r.data &&
        (r.data.dungeons.length === 0 ? (
          <EmptyState mascotMood="thinking" message="등록된 던전이 없습니다." subMessage="게임에 던전이 추가되면 여기에서 랭킹을 확인할 수 있습니다." />
        ) : (
          <DungeonTabs {...r.data} />
        ))}
    </ResourceFrame>
  );
}

function DungeonTabs({ dungeons, clears }: Loaded) {
  // Tabs are told apart by their keys (two dungeons may share an id); a dungeon without an id cannot be chosen,
  // so the first that has one is selected at the start.
  const tabs = useMemo(() => {
    const keys = rowKeys(dungeons.map((d) => d.id));
    return dungeons.map((d, i) => ({ key: keys[i], id: d.id, label: d.name || "—", disabled: !d.id }));
  }, [dungeons]);
  const [selected, setSelected] = useState(() => tabs.find((t) => t.id)?.key ?? "");
  const id = tabs.find((t) => t.key === selected)?.id ?? "";
  const ranking = useResource(() => (id ? fetchDungeonRanking(id).then(rankingOf) : Promise.resolve([])), {
    deps: [id],
  });
  const rows = ranking.phase === "ready" && ranking.data ? ranking.data : [];
  const rankKeys = useMemo(() => rowKeys(rows.map((r) => (r.rank !== null && r.mcPlayerUuid ? `${r.rank}-${r.mcPlayerUuid}` : ""))), [rows]);
  const clearKeys = useMemo(() => rowKeys(clears.map((c) => c.id)), [clears]);
  return (
    <div className="lcr-col lcr-gap-16">
      <TabRow
        tabs={tabs}
        selected={selected}
        onSelect={setSelected}
        rowClass="lcr-dungeon-tabs"
        tabClass="lcr-dungeon-tab"
      />
      <TitledCard title="랭킹">
        {ranking.phase === "loading" ? (
          <EmptyState variant="inline" message={LOADING_TEXT} live="polite" />
        ) : rows.length === 0 ? (
          <EmptyState variant="inline" message="아직 클리어 기록이 없습니다." />
        ) : (
          <div className="lcr-rank-table">
            <div className="lcr-rank-row lcr-rank-row--head">
              <span className="lcr-rank-col-rank">순위</span>
              <span className="lcr-rank-col-name">플레이어</span>
              <span className="lcr-rank-col-time">기록</span>
              <span className="lcr-rank-col-party">인원</span>
            </div>
            {rows.map((row, i) => {
              const badge = rankBadge(row.rank);
              return (
                <div key={rankKeys[i]} className="lcr-rank-row">
                  <span className="lcr-rank-col-rank lcr-num">{badge ? <Badge variant={badge}>{row.rank}</Badge> : (row.rank ?? "—")}</span>
                  <span className="lcr-rank-col-name">{row.username}</span>
                  <span className="lcr-rank-col-time lcr-num lcr-num--end">{formatClearTime(row.clearTimeMs)}</span>
                  <span className="lcr-rank-col-party lcr-num lcr-num--end">{partyText(row.partySize)}</span>
                </div>
              );
            })}
          </div>
        )}
      </TitledCard>
      {clears.length > 0 && (
        <TitledCard title="내 클리어 기록" contentClassName="lcr-col lcr-gap-8">
          {clears.map((c, i) => (
            <div key={clearKeys[i]} className="lcr-row-between lcr-myclear-row">
              <span className="lcr-myclear-name">{c.dungeonName}</span>
              <span className="lcr-myclear-meta lcr-num">
                {formatClearTime(c.clearTimeMs)} · {partyText(c.partySize)}
              </span>
            </div>
          ))}
        </TitledCard>
      )}
    </div>
  );
}
