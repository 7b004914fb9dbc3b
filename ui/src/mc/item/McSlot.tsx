import "./item.css";
import { type ButtonHTMLAttributes, type CSSProperties, type Ref, useCallback } from "react";
import { type GuiSprite, guiLength, loadGuiSprite, loadGuiSpriteSet, spriteBackground } from "../asset/sprites";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import { plainText, parseTextComponent } from "../text/components";
import type { McItem } from "../text/item";
import type { McLanguage } from "../text/language";
import { McItemIcon } from "./McItemIcon";

const HIGHLIGHTS = { back: "container/slot_highlight_back", front: "container/slot_highlight_front" };
const loadSlot = () => loadGuiSprite("container/slot");
const loadHighlights = () => loadGuiSpriteSet(HIGHLIGHTS);

export interface McSlotProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  item: McItem | null;
  selected?: boolean;
  held?: boolean;
  /** Empty-slot sprite name under "container/slot/", such as "shield". */
  placeholder?: string;
  description?: string;
  ref?: Ref<HTMLButtonElement>;
}

/** The accessible name of a slot: item name or "빈 칸", the count, the description. */
export function slotLabel(item: McItem | null, lang: McLanguage, description?: string): string {
  const parts: string[] = [];
  if (item) {
    // flattened with the dictionary, as the visible name is, so a translated name reads the same
    parts.push(item.customName !== undefined ? plainText(parseTextComponent(item.customName), { translate: lang.get }) : lang.itemName(item.id));
    if (item.count > 1) parts.push(`${item.count}개`);
  } else {
    parts.push("빈 칸");
  }
  if (description) parts.push(description);
  return parts.join(" · ");
}

function spriteProperties(prefix: string, sprite: GuiSprite): Record<string, string> {
  const bg =
    sprite.scaling.type === "nine_slice" ? { image: spriteBackground({ ...sprite, scaling: { type: "stretch" } }).image, size: "100% 100%", repeat: "no-repeat" } : spriteBackground(sprite);
  return { [`${prefix}-sprite`]: bg.image, [`${prefix}-sprite-size`]: bg.size, [`${prefix}-sprite-repeat`]: bg.repeat };
}

/** How far a highlight sprite reaches beyond the 18-pixel slot, per side (negative: inside). */
export function highlightInset(sprite: GuiSprite): number {
  const w = sprite.scaling.type === "stretch" ? sprite.naturalWidth : sprite.scaling.width;
  return (18 - w) / 2;
}

/** An inventory slot: a button with the game's slot sprites and the item's icon. */
export function McSlot({ item, selected = false, held = false, placeholder, description, className, style, ref, ...rest }: McSlotProps) {
  const { material, lang } = useMcGui();
  const jar = material === "jar";
  const slot = useKeyedAsset(jar ? "slot" : null, loadSlot);
  const highlights = useKeyedAsset(jar ? "slot-hl" : null, loadHighlights);
  const emptyId = !item && placeholder ? `container/slot/${placeholder}` : null;
  const loadEmpty = useCallback(() => loadGuiSprite(emptyId!), [emptyId]);
  const empty = useKeyedAsset(jar ? emptyId : null, loadEmpty);
  const properties: Record<string, string> = {};
  if (slot) Object.assign(properties, spriteProperties("--mc-slot", slot));
  if (highlights) {
    for (const side of ["back", "front"] as const) {
      const sprite = highlights[side];
      Object.assign(properties, spriteProperties(`--mc-slot-hl-${side}`, sprite));
      properties[`--mc-slot-hl-${side}-inset`] = guiLength(highlightInset(sprite));
    }
  }
  if (empty && !item) properties["--mc-slot-empty"] = spriteBackground(empty).image;
  const classes = [
    "mc-slot",
    slot ? "mc-slot--jar" : "mc-slot--approx",
    highlights ? "mc-slot--hl-jar" : "mc-slot--hl-approx",
    selected && "mc-slot--selected",
    held && "mc-slot--held",
    className,
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <button
      {...rest}
      ref={ref}
      type="button"
      aria-pressed={selected}
      aria-label={slotLabel(item, lang, description)}
      className={classes}
      style={{ ...style, ...properties } as CSSProperties}
    >
      <span className="mc-slot__hl mc-slot__hl--back" />
      {!item && empty && <span className="mc-slot__empty" />}
      {item && <McItemIcon item={item} className="mc-slot__item" />}
      <span className="mc-slot__hl mc-slot__hl--front" />
    </button>
  );
}
