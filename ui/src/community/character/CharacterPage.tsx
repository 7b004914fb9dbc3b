// The character page: the RPG character, quests, dungeon rankings and screenshots, one sub-tab at a time.
import "./character.css";
import { useState } from "react";
import { CHARACTER_TABS, type CharacterTab } from "./characterRules";
import { DungeonRankingPanel } from "./DungeonRankingPanel";
import { TabRow } from "./parts";
import { QuestPanel } from "./QuestPanel";
import { RpgCharacterView } from "./RpgCharacterView";
import { ScreenshotGallery } from "./ScreenshotGallery";

export function CharacterPage() {
  const [tab, setTab] = useState<CharacterTab>("character");
  return (
    <div className="lcr-col lcr-gap-16">
      <div className="lcr-col">
        <h1 className="lcr-page-title">캐릭터</h1>
        <span className="lcr-muted">게임을 켜지 않고도 RPG 캐릭터·퀘스트·던전 랭킹·스크린샷을 확인하세요 (보기 전용)</span>
      </div>
      <TabRow tabs={CHARACTER_TABS} selected={tab} onSelect={setTab} rowClass="lcr-shop-subtabs" tabClass="lcr-shop-subtab" />
      {tab === "character" && <RpgCharacterView />}
      {tab === "quest" && <QuestPanel />}
      {tab === "dungeon" && <DungeonRankingPanel />}
      {tab === "gallery" && <ScreenshotGallery />}
    </div>
  );
}
