import "./hud.css";
import { type CSSProperties, useLayoutEffect, useRef, useState } from "react";
import { cssUrl } from "../asset/assetClient";
import { guiLength, loadGuiSpriteSet } from "../asset/sprites";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import { fitGuiScale } from "../scale/guiScale";
import { McText } from "../text/McText";
import { McTooltip } from "../text/McTooltip";
import { HUD, type HudBox, type HudIcon, type HudModel } from "./hudModel";

export const HUD_SPRITES = {
  heartContainer: "hud/heart/container",
  heartFull: "hud/heart/full",
  heartHalf: "hud/heart/half",
  foodEmpty: "hud/food_empty",
  foodHalf: "hud/food_half",
  foodFull: "hud/food_full",
  armorEmpty: "hud/armor_empty",
  armorHalf: "hud/armor_half",
  armorFull: "hud/armor_full",
  xpBackground: "hud/experience_bar_background",
  xpProgress: "hud/experience_bar_progress",
} as const;

/** "--mc-hud-" and the key with each capital turned into "-" and its lower case. */
export const hudProperty = (key: string) => "--mc-hud-" + key.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase());

const loadHudSprites = () => loadGuiSpriteSet(HUD_SPRITES);

type RowKey = "armor" | "hearts" | "food" | "xp";
const TOOLTIP_ALIGN: Record<RowKey, string> = { armor: "start", hearts: "start", food: "end", xp: "center" };
const KIND: Record<Exclude<RowKey, "xp">, string> = { armor: "armor", hearts: "heart", food: "food" };

const boxStyle = (b: HudBox) =>
  ({ "--x": guiLength(b.x), "--y": guiLength(b.y), "--w": guiLength(b.width), "--h": guiLength(b.height) }) as CSSProperties;

export function McHud({ model, className }: { model: HudModel; className?: string }) {
  const gui = useMcGui();
  const sprites = useKeyedAsset(gui.material === "jar" ? "hud" : null, loadHudSprites);
  const element = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [hovered, setHovered] = useState<RowKey | null>(null);

  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const fitted = fitGuiScale(gui, HUD.barWidth, width);
  const style = { "--gui": `${fitted.cssPerGuiPx}px` } as CSSProperties;
  const classes = ["mc-hud", !sprites && "mc-hud--approx", className].filter(Boolean).join(" ");

  if (!sprites) {
    return (
      <div ref={element} className={classes} style={style}>
        <ul className="mc-hud__approx">
          {(["armor", "hearts", "food", "xp"] as const).map((k) => (
            <li key={k}>
              <McText value={model.labels[k]} />
            </li>
          ))}
        </ul>
      </div>
    );
  }

  const frameStyle = { width: guiLength(model.width), height: guiLength(model.height) } as Record<string, string>;
  for (const [key, sprite] of Object.entries(sprites)) frameStyle[hudProperty(key)] = cssUrl(sprite.url);
  const row = (key: RowKey, box: HudBox, children: React.ReactNode) => (
    <div
      key={key}
      className={`mc-hud__row mc-hud__row--${key}`}
      style={boxStyle(box)}
      role="img"
      aria-label={model.labels[key]}
      onPointerEnter={() => setHovered(key)}
      onPointerLeave={() => setHovered((h) => (h === key ? null : h))}
    >
      {children}
    </div>
  );
  const icons = (key: Exclude<RowKey, "xp">, list: HudIcon[], box: HudBox) =>
    row(
      key,
      box,
      list.map((icon, i) => (
        <span
          key={i}
          className={`mc-hud__icon mc-hud__icon--${KIND[key]} is-${icon.state}`}
          style={{ "--x": guiLength(icon.x - box.x), "--y": guiLength(icon.y - box.y) } as CSSProperties}
        />
      )),
    );

  return (
    <div ref={element} className={classes} style={style}>
      <div className="mc-hud__frame" style={frameStyle as CSSProperties}>
        {model.armor && icons("armor", model.armor.icons, model.armor.box)}
        {icons("hearts", model.hearts.icons, model.hearts.box)}
        {icons("food", model.food.icons, model.food.box)}
        {row(
          "xp",
          model.xp.box,
          <>
            <span className="mc-hud__xp-progress" style={{ width: guiLength(model.xp.progress) }} />
            {model.xp.level !== null && (
              <span className="mc-hud__level" style={{ top: guiLength(model.xp.levelY - model.xp.box.y) }}>
                <McText value={String(model.xp.level)} color={HUD.levelColor} outline />
              </span>
            )}
          </>,
        )}
        {hovered && (
          <McTooltip
            lines={[model.labels[hovered]]}
            className={`mc-hud__tooltip mc-hud__tooltip--${TOOLTIP_ALIGN[hovered]}`}
          />
        )}
      </div>
    </div>
  );
}
