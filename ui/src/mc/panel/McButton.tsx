import "./panel.css";
import type { ButtonHTMLAttributes, CSSProperties } from "react";
import { loadGuiSpriteSet, nineSliceBorderImage } from "../asset/sprites";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import { type TextComponent, MC_TEXT_COLORS } from "../text/components";
import { McText } from "../text/McText";

const BUTTON_SPRITES = { normal: "widget/button", highlighted: "widget/button_highlighted", disabled: "widget/button_disabled" };
const loadButtonSprites = () => loadGuiSpriteSet(BUTTON_SPRITES);

export interface McButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  label: string | TextComponent;
}

export function McButton({ label, className, disabled, type = "button", style, ...rest }: McButtonProps) {
  const { material } = useMcGui();
  const sprites = useKeyedAsset(material === "jar" ? "button" : null, loadButtonSprites);
  const jar =
    sprites && Object.values(sprites).every((s) => s.scaling.type === "nine_slice")
      ? {
          normal: nineSliceBorderImage(sprites.normal),
          highlighted: nineSliceBorderImage(sprites.highlighted),
          disabled: nineSliceBorderImage(sprites.disabled),
        }
      : null;
  const properties = jar && {
    "--mc-btn-image": jar.normal.image,
    "--mc-btn-width": jar.normal.width,
    "--mc-btn-hi-image": jar.highlighted.image,
    "--mc-btn-hi-width": jar.highlighted.width,
    "--mc-btn-off-image": jar.disabled.image,
    "--mc-btn-off-width": jar.disabled.width,
  };
  const classes = ["mc-button", jar ? "mc-button--jar" : "mc-button--approx", className].filter(Boolean).join(" ");
  return (
    <button
      {...rest}
      type={type}
      disabled={disabled}
      className={classes}
      style={properties ? ({ ...style, ...properties } as CSSProperties) : style}
    >
      <McText value={label} color={disabled ? MC_TEXT_COLORS.buttonDisabled : MC_TEXT_COLORS.default} />
    </button>
  );
}
