import "./item.css";
import { type CSSProperties, memo, useMemo } from "react";
import { cssUrl, loadGameTexture } from "../asset/assetClient";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import type { McItem } from "../text/item";
import { McText } from "../text/McText";
import { useItemIcon } from "./itemIcon";
import { durabilityBar, iconRequestOf } from "./itemRules";

const GLINT = "textures/misc/enchanted_glint_item.png";
const loadGlint = () => loadGameTexture(GLINT);

export interface McItemIconProps {
  item: McItem;
  className?: string;
}

/** An item as the inventory shows it: icon, glint, durability bar and count, 16 × 16 GUI pixels. */
export const McItemIcon = memo(function McItemIcon({ item, className }: McItemIconProps) {
  const { material, scale } = useMcGui();
  const jar = material === "jar";
  const request = useMemo(
    () => iconRequestOf(item),
    [item.id, item.damage, item.maxDamage, item.dyedColor, item.trim?.material, item.trim?.pattern],
  );
  const icon = useItemIcon(request, scale, jar);
  const enchanted = (item.enchantments?.length ?? 0) > 0;
  const glint = useKeyedAsset(icon && enchanted ? GLINT : null, loadGlint);
  const bar = durabilityBar(item);
  return (
    <span className={className ? `mc-item ${className}` : "mc-item"} aria-hidden="true">
      {icon && <img className="mc-item__icon" src={icon.src} alt="" draggable={false} />}
      {icon && glint && (
        <span
          className="mc-item__glint"
          style={{ "--mc-glint": cssUrl(glint.url), "--mc-glint-mask": cssUrl(icon.src) } as CSSProperties}
        />
      )}
      {bar && (
        <span className="mc-item__bar">
          <span
            className="mc-item__bar-fill"
            style={{ "--mc-bar-width": bar.width, "--mc-bar-color": bar.color } as CSSProperties}
          />
        </span>
      )}
      {item.count !== 1 && <McText className="mc-item__count" value={String(item.count)} />}
    </span>
  );
});
