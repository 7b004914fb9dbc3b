// The quests sub-tab: the quests in progress with the progress of each objective, and those that can be taken.
import { fetchQuest } from "../../core/ipc/client";
import { EmptyState } from "../../core/primitives/EmptyState";
import { ResourceFrame } from "../../core/primitives/ResourceFrame";
import { useResource } from "../../core/primitives/useResource";
import { LINK_HINT } from "../../core/text/shared";
import { TitledCard } from "./parts";
import { rowKeys } from "../shared/read";
import { type QuestAnswer, readQuests } from "./characterRules";
import { QuestRow } from "./QuestRow";

const classify = (a: QuestAnswer) => (a.hasMcLink ? "ready" : "needs-link");

export function QuestPanel() {
  const r = useResource(() => fetchQuest().then(readQuests), { classify });
  return (
    <ResourceFrame
      phase={r.phase}
      error={r.error}
      onRetry={r.reload}
      needsLinkMessage="마인크래프트 계정 연동 후 퀘스트를 볼 수 있습니다."
      needsLinkSubMessage={LINK_HINT}
      errorMessage="퀘스트를 불러오지 못했습니다."
    >
      {r.data && <QuestLists {...r.data} />}
    </ResourceFrame>
  );
}

function QuestLists({ available, active }: QuestAnswer) {
  if (available.length === 0 && active.length === 0) {
    return <EmptyState mascotMood="thinking" message="진행 중이거나 수주 가능한 퀘스트가 없습니다." subMessage="게임에서 퀘스트 NPC 에게 새 퀘스트를 받아 보세요." />;
  }
  const activeKeys = rowKeys(active.map((q) => q.id));
  const availableKeys = rowKeys(available.map((q) => q.id));
  return (
    <div className="lcr-col lcr-gap-16">
      {active.length > 0 && (
        <TitledCard title={`진행 중 (${active.length})`} contentClassName="lcr-col lcr-gap-12">
          {active.map((q, i) => (
            <QuestRow key={activeKeys[i]} quest={q} active />
          ))}
        </TitledCard>
      )}
      {available.length > 0 && (
        <TitledCard title={`수주 가능 (${available.length})`} contentClassName="lcr-col lcr-gap-12">
          {available.map((q, i) => (
            <QuestRow key={availableKeys[i]} quest={q} />
          ))}
        </TitledCard>
      )}
    </div>
  );
}
