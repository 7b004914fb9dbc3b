// The character page: the RPG character, quests, dungeon rankings and screenshots, one sub-tab at a time.
import "./character.css";
import { useState } from "react";
import { CHARACTER_TABS, type CharacterTab } from "./characterRules";
import { DungeonRankingPanel } from "./DungeonRankingPanel";
import { TabRow } from "./parts";
import { QuestPanel } from "./QuestPanel";
import { RpgCharacterView } from "./RpgCharacterView";
import { ScreenshotGallery } from "./ScreenshotGallery";
import { ViewBoundary } from "../shared/ViewBoundary";

export function CharacterPage() {
  const [tab, setTab] = useState<CharacterTab>("character");
  return (
    <div className="lcr-col lcr-gap-16">
      <div className="lcr-col">
        <h1 className="lcr-page-title">캐릭터</h1>
        <span className="lcr-muted">게임을 켜지 않고도 RPG 캐릭터·퀘스트·던전 랭킹·스크린샷을 확인하세요 (보기 전용)</span>
      </div>
      <TabRow tabs={CHARACTER_TABS} selected={tab} onSelect={setTab} rowClass="lcr-shop-subtabs" tabClass="lcr-shop-subtab" />
      {tab === "character" && (
        <ViewBoundary key="character" errorMessage="캐릭터 정보를 불러오지 못했습니다.">
          <RpgCharacterView />
        </ViewBoundary>
      )}
      {tab === "quest" && (
        <ViewBoundary key="quest" errorMessage="퀘스트를 불러오지 못했습니다.">
          <QuestPanel />
        </ViewBoundary>
      )}
      {tab === "dungeon" && (
        <ViewBoundary key="dungeon" errorMessage="던전 정보를 불러오지 못했습니다.">
          <DungeonRankingPanel />
        </ViewBoundary>
      )}
      {tab === "gallery" && (
        <ViewBoundary key="gallery" errorMessage="스크린샷을 불러오지 못했습니다.">
          <ScreenshotGallery />
        </ViewBoundary>
      )}
    </div>
  );
}
