import "./tooltip.css";
import { type CSSProperties, useMemo } from "react";
import { loadGuiSpriteSet, nineSliceBorderImage } from "../asset/sprites";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import { type TextComponent, parseTextComponent } from "./components";
import { type McItem, itemTooltipLines } from "./item";
import { McText } from "./McText";

/** Lines drawn per tooltip; the rest is counted in one closing line, so a huge tooltip stays cheap. */
export const TOOLTIP_MAX_LINES = 64;

const TOOLTIP_SPRITES = { background: "tooltip/background", frame: "tooltip/frame" };
const loadTooltipSprites = () => loadGuiSpriteSet(TOOLTIP_SPRITES);

export interface McTooltipProps {
  item?: McItem;
  lines?: readonly (string | TextComponent)[];
  id?: string;
  className?: string;
}

export function McTooltip({ item, lines = [], id, className }: McTooltipProps) {
  const { material, lang } = useMcGui();
  const sprites = useKeyedAsset(material === "jar" ? "tooltip" : null, loadTooltipSprites);
  const all = useMemo(() => {
    const given = lines.map((l) => (typeof l === "string" ? parseTextComponent(l) : l));
    const list = item ? itemTooltipLines(item, lang, given) : given;
    if (list.length <= TOOLTIP_MAX_LINES) return list;
    const shown = list.slice(0, TOOLTIP_MAX_LINES - 1);
    return [...shown, { text: `… 외 ${list.length - shown.length}줄`, color: "gray" }];
  }, [item, lines, lang]);
  if (all.length === 0) return null;

  const jar =
    sprites && sprites.background.scaling.type === "nine_slice" && sprites.frame.scaling.type === "nine_slice"
      ? { background: nineSliceBorderImage(sprites.background), frame: nineSliceBorderImage(sprites.frame) }
      : null;
  const style = jar
    ? ({
        "--mc-tt-bg-image": jar.background.image,
        "--mc-tt-bg-width": jar.background.width,
        "--mc-tt-frame-image": jar.frame.image,
        "--mc-tt-frame-width": jar.frame.width,
      } as CSSProperties)
    : undefined;
  const classes = ["mc-tooltip", jar ? "mc-tooltip--jar" : "mc-tooltip--approx", className].filter(Boolean).join(" ");
  return (
    <div className={classes} id={id} style={style}>
      {all.map((line, i) => (
        <div key={i} className="mc-tooltip__line">
          <McText value={line} />
        </div>
      ))}
    </div>
  );
}
