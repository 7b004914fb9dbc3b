// One quest: title, type or "보고 가능", description, objectives with their progress, rewards.
import { Badge } from "../../core/primitives/Badge";
import { ProgressBar } from "./parts";
import { rowKeys } from "../shared/read";
import { type QuestItem, objectiveLine, questTypeLabel, rewardChips } from "./characterRules";

export function QuestRewardChip({ label, value }: { label: string; value: string }) {
  return (
    <span className="lcr-quest-reward-chip">
      <span className="lcr-quest-reward-label">{label}</span>
      <span className="lcr-quest-reward-value lcr-num">{value}</span>
    </span>
  );
}

export function QuestRow({ quest, active = false }: { quest: QuestItem; active?: boolean }) {
  const completed = active && quest.completed;
  // an objective has no id of its own: its type and target tell it apart
  const objectiveKeys = rowKeys(quest.objectives.map((o) => `${o.type}:${o.target ?? ""}`));
  return (
    <div className="lcr-quest-row">
      <div className="lcr-row-between lcr-quest-row-head">
        <span className="lcr-quest-title">{quest.title}</span>
        {completed ? <Badge variant="ok">보고 가능</Badge> : quest.type && <Badge>{questTypeLabel(quest.type)}</Badge>}
      </div>
      {quest.description && <p className="lcr-muted lcr-text-sm lcr-quest-desc">{quest.description}</p>}
      {quest.objectives.length > 0 && (
        <div className="lcr-col lcr-gap-4 lcr-quest-objectives">
          {quest.objectives.map((o, i) => {
            const line = objectiveLine(o, active);
            return (
              <div key={objectiveKeys[i]} className="lcr-col lcr-gap-4">
                <div className="lcr-row-between">
                  <span className="lcr-text-xs">{line.text}</span>
                  <span className="lcr-muted lcr-text-xs lcr-num">{line.amounts}</span>
                </div>
                {line.percent !== null && (
                  <ProgressBar percent={line.percent} label={`${line.label} 진행`} className="lcr-progress lcr-progress--thin" />
                )}
              </div>
            );
          })}
        </div>
      )}
      <div className="lcr-row lcr-gap-8 lcr-quest-rewards">
        {rewardChips(quest).map((c) => (
          <QuestRewardChip key={c.label} label={c.label} value={c.value} />
        ))}
      </div>
      {completed && <p className="lcr-quest-report-hint lcr-text-xs">모든 목표를 달성했습니다 — 게임에서 퀘스트 NPC 에게 보고하세요.</p>}
    </div>
  );
}
