import { useEffect, useState } from "react";
import { McGuiContext, useMcGui } from "../context/McGuiContext";
import { McGuiProvider } from "../context/McGuiProvider";
import { ensureMcFonts } from "../font/fonts";
import { McHud } from "../hud/McHud";
import { buildHudModel, type HudStats } from "../hud/hudModel";
import { McButton } from "../panel/McButton";
import { McPanel } from "../panel/McPanel";
import type { McItem } from "../text/item";
import { McText } from "../text/McText";
import { McTooltip } from "../text/McTooltip";
import { CharacterView } from "./CharacterView";
import { InventoryGrid } from "./InventoryGrid";
import { ItemList } from "./ItemList";
import { CharacterCycles, IconTable, InventoryView } from "./ItemViews";

export const SWORD: McItem = {
  id: "minecraft:diamond_sword",
  count: 1,
  customName: JSON.stringify({ text: "", extra: [{ text: "전설의 ", color: "gold", bold: true }, { text: "용살검", color: "#FF7744" }] }),
  enchantments: [
    { id: "sharpness", level: 5 },
    { id: "minecraft:unbreaking", level: 3 },
    { id: "minecraft:mending", level: 1 },
  ],
  maxDamage: 1561,
  damage: 312,
  rarity: "rare",
};

const CHESTPLATE: McItem = {
  id: "minecraft:netherite_chestplate",
  count: 1,
  enchantments: [
    { id: "protection", level: 4 },
    { id: "binding_curse", level: 1 },
  ],
};

const PLAYERS: [string, HudStats][] = [
  ["full", { gameMode: "SURVIVAL", maxHealth: 20, health: 20, foodLevel: 20, armorPoints: 0, level: 0, xpProgress: 0 }],
  ["hurt", { gameMode: "SURVIVAL", maxHealth: 20, health: 7, foodLevel: 13, armorPoints: 15, level: 30, xpProgress: 0.42 }],
  ["tough", { gameMode: "ADVENTURE", maxHealth: 40, health: 33, foodLevel: 6.5, armorPoints: 20, level: 7, xpProgress: 0.9 }],
];

const SAMPLES = [
  "§c빨강 §6§l굵은 금색 §r§9§o기울임 §a§n밑줄 §7§m취소선",
  '{"text":"JSON ","color":"aqua","extra":[{"translate":"item.minecraft.diamond"},{"text":" ×64","color":"gray"}]}',
  "§dMagic: §kabc123 §r§eLv.§f 42",
];

function Look({ id, title }: { id: string; title: string }) {
  const { material } = useMcGui();
  return (
    <section className="kit-look" id={id} data-look={material} aria-label={title}>
      <div className="kit-row">
        <McTooltip item={SWORD} id={`${id}-tooltip`} />
        <McTooltip item={CHESTPLATE} lines={["§8장착 시:", '{"text":"+8 방어","color":"blue"}']} />
      </div>
      <div className="kit-text">
        {SAMPLES.map((s) => (
          <McText key={s} value={s} />
        ))}
      </div>
      {PLAYERS.map(([name, stats]) => (
        <McHud key={name} className={`kit-hud kit-hud--${name}`} model={buildHudModel(stats)!} />
      ))}
      <McPanel title="§l가방" className="kit-panel">
        <InventoryGrid />
      </McPanel>
      <McPanel title="§l캐릭터" className="kit-panel">
        <CharacterView />
      </McPanel>
      <McPanel title="§l거래 확인" className="kit-panel">
        <div className="kit-buttons">
          <McButton label="판매하기" id={`${id}-button`} />
          <McButton label="강조된 버튼" className="kit-force-highlight" />
          <McButton label="판매 불가" disabled />
        </div>
      </McPanel>
    </section>
  );
}

// The approximate look, whatever the provider found.
function Approximate({ children }: { children: React.ReactNode }) {
  const gui = useMcGui();
  return <McGuiContext.Provider value={{ ...gui, material: "approx" }}>{children}</McGuiContext.Provider>;
}

function FontState() {
  const { material } = useMcGui();
  const [state, setState] = useState("pending");
  useEffect(() => {
    if (material !== "jar") return;
    const started = performance.now();
    void ensureMcFonts(true).then((ok) => {
      const root = document.documentElement.dataset;
      root.mcFontMs = String(performance.now() - started);
      requestAnimationFrame(() => (root.mcTextDrawnAt = String(performance.now())));
      setState(ok ? "ready" : "failed");
    });
  }, [material]);
  return <output id="kit-font" data-state={material === "jar" ? state : "approx"} hidden />;
}

// The page's own first frame, the reference of the cold-start figure.
requestAnimationFrame(() => (document.documentElement.dataset.firstFrameAt = String(performance.now())));

export function KitGallery() {
  const query = new URLSearchParams(location.search);
  const list = query.get("list");
  const view = query.get("view");
  // The cold-start benchmark's reference: the same page drawing kit text without a provider, so
  // without the game's font.
  if (query.get("bare") === "1") return <McText value={SAMPLES[0]} />;
  return (
    <McGuiProvider>
      <FontState />
      {view === "icons" ? (
        <IconTable />
      ) : view === "inventory" || view === "inventory-timed" ? (
        <InventoryView timed={view === "inventory-timed"} />
      ) : view === "character" ? (
        <CharacterCycles />
      ) : list ? (
        <ItemList count={Number(list)} plain={query.get("plain") === "1"} />
      ) : (
        <main className="kit-gallery">
          <Look id="kit-game" title="게임 화면" />
          <Approximate>
            <Look id="kit-approx" title="근사 화면" />
          </Approximate>
        </main>
      )}
    </McGuiProvider>
  );
}
