// The RPG character sub-tab: class, level, experience, points, equipment, skills and professions, every
// id named through the catalogue (an id it does not know is shown as it is).
import { useMemo } from "react";
import { fetchRpg, fetchRpgCatalog } from "../../core/ipc/client";
import { Badge } from "../../core/primitives/Badge";
import { Card, CardContent } from "../../core/primitives/Card";
import { EmptyState } from "../../core/primitives/EmptyState";
import { ResourceFrame } from "../../core/primitives/ResourceFrame";
import { useResource } from "../../core/primitives/useResource";
import { LINK_HINT } from "../../core/text/shared";
import { rowKeys } from "../shared/read";
import { type RpgCatalog, type RpgCharacter, characterNumbers, isEmptyCharacter, nameMaps, nameOf, readCatalog, readRpg } from "./characterRules";
import { ProgressBar, TitledCard } from "./parts";
import { RpgItemRow, RpgPointChip, RpgSkillChip } from "./RpgPieces";

type Loaded = { rpg: RpgCharacter; catalog: RpgCatalog };

/** The character and its catalogue, asked for together; the first failure fails both. */
export async function loadRpgCharacter(): Promise<Loaded> {
  const [rpg, catalog] = await Promise.all([fetchRpg(), fetchRpgCatalog()]);
  return { rpg: readRpg(rpg), catalog: readCatalog(catalog) };
}

const classify = ({ rpg }: Loaded) => (!rpg.hasMcLink ? "needs-link" : isEmptyCharacter(rpg) ? "no-character" : "ready");

export function RpgCharacterView() {
  const r = useResource(loadRpgCharacter, { classify });
  if (r.phase === "no-character") {
    return <EmptyState mascotMood="thinking" message="아직 캐릭터가 없습니다." subMessage="게임에 접속해 직업을 선택하면 캐릭터 정보가 표시됩니다." />;
  }
  return (
    <ResourceFrame
      phase={r.phase}
      error={r.error}
      onRetry={r.reload}
      needsLinkMessage="마인크래프트 계정 연동 후 캐릭터를 볼 수 있습니다."
      needsLinkSubMessage={LINK_HINT}
      errorMessage="캐릭터 정보를 불러오지 못했습니다."
    >
      {r.data && <CharacterCards {...r.data} />}
    </ResourceFrame>
  );
}

function CharacterCards({ rpg, catalog }: Loaded) {
  const names = useMemo(() => nameMaps(catalog), [catalog]);
  const n = characterNumbers(rpg);
  const className = nameOf(names.classes, rpg.rpgClass);
  const advanced = nameOf(names.advancedClasses, rpg.advancedClass);
  const tertiary = nameOf(names.tertiaryClasses, rpg.tertiaryClass);
  const keys = useMemo(
    () => ({
      // equipment and accessories stand in one list
      items: rowKeys([...rpg.equipment.map((e) => `eq-${e.slot}`), ...rpg.accessories.map((a) => `ac-${a.slot}`)]),
      skills: rowKeys(rpg.skills.map((s) => s.skillId)),
      professions: rowKeys(rpg.professions.map((p) => p.name)),
      professionSkills: rowKeys(rpg.professionSkills.map((s) => `${s.profession}-${s.skillId}`)),
    }),
    [rpg],
  );
  return (
    <div className="lcr-col lcr-gap-16">
      <Card>
        <CardContent className="lcr-col lcr-gap-12">
          <div className="lcr-row lcr-gap-8 lcr-rpg-class-row">
            {className ? <Badge variant="info">{className}</Badge> : <Badge>직업 미선택</Badge>}
            {advanced && <Badge variant="info">{advanced}</Badge>}
            {tertiary && <Badge variant="ok">{tertiary}</Badge>}
            <span className="lcr-rpg-level lcr-num">Lv.{n.level}</span>
          </div>
          <div>
            <ProgressBar percent={n.percent} label="경험치 진행" />
            <div className="lcr-row-between">
              <span className="lcr-muted lcr-text-xs lcr-num">{n.expText}</span>
              <span className="lcr-muted lcr-text-xs lcr-num">{n.percent}%</span>
            </div>
          </div>
          <div className="lcr-row lcr-gap-8 lcr-rpg-points">
            <RpgPointChip label="스탯 포인트" value={n.statPoints} />
            <RpgPointChip label="스킬 포인트" value={n.skillPoints} />
          </div>
        </CardContent>
      </Card>
      {(rpg.equipment.length > 0 || rpg.accessories.length > 0) && (
        <TitledCard title="장착 장비">
          <div className="lcr-rpg-item-list">
            {rpg.equipment.map((e, i) => (
              <RpgItemRow key={keys.items[i]} slot={e.slot} name={nameOf(names.equipment, e.equipmentId)} />
            ))}
            {rpg.accessories.map((a, i) => (
              <RpgItemRow key={keys.items[rpg.equipment.length + i]} slot={a.slot} name={nameOf(names.accessories, a.accessoryId)} />
            ))}
          </div>
        </TitledCard>
      )}
      {rpg.skills.length > 0 && (
        <TitledCard title="전투 스킬">
          <div className="lcr-rpg-skill-list">
            {rpg.skills.map((s, i) => (
              <RpgSkillChip key={keys.skills[i]} name={nameOf(names.skills, s.skillId)} level={s.level} />
            ))}
          </div>
        </TitledCard>
      )}
      {(rpg.professions.length > 0 || rpg.professionSkills.length > 0) && (
        <TitledCard title="생활 직업" contentClassName="lcr-col lcr-gap-12">
          {rpg.professions.length > 0 && (
            <div className="lcr-rpg-skill-list">
              {rpg.professions.map((p, i) => (
                <span key={keys.professions[i]} className="lcr-rpg-prof">
                  <span className="lcr-rpg-prof-name">{p.name}</span>
                  <span className="lcr-muted lcr-text-xs lcr-num">Lv.{p.level ?? "—"}</span>
                </span>
              ))}
            </div>
          )}
          {rpg.professionSkills.length > 0 && (
            <div className="lcr-rpg-skill-list">
              {rpg.professionSkills.map((s, i) => (
                <RpgSkillChip key={keys.professionSkills[i]} name={nameOf(names.professionSkills, s.skillId)} level={s.level} />
              ))}
            </div>
          )}
        </TitledCard>
      )}
    </div>
  );
}
