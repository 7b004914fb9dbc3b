import "./panel.css";
import type { CSSProperties, ReactNode } from "react";
import { cssUrl } from "../asset/assetClient";
import { type InventoryFrame, loadInventoryFrame } from "../asset/inventoryFrame";
import { guiLength } from "../asset/sprites";
import { useKeyedAsset } from "../asset/useKeyedAsset";
import { useMcGui } from "../context/McGuiContext";
import { type TextComponent, MC_TEXT_COLORS } from "../text/components";
import { hexColor } from "../text/runStyle";
import { McText } from "../text/McText";

/** The panel's CSS properties drawn from the inventory frame. */
export function panelProperties({ url, frame, texelsPerGuiPx }: InventoryFrame): Record<string, string> {
  const border = guiLength(frame.border / texelsPerGuiPx);
  return {
    "--mc-panel-border": border,
    "--mc-panel-image": `${cssUrl(url)} ${frame.border} / ${border} / 0 stretch`,
    "--mc-panel-fill-jar": hexColor(frame.fill),
  };
}

export interface McPanelProps {
  title?: string | TextComponent;
  children?: ReactNode;
  className?: string;
  "aria-label"?: string;
}

export function McPanel({ title, children, className, "aria-label": ariaLabel }: McPanelProps) {
  const { material } = useMcGui();
  const frame = useKeyedAsset(material === "jar" ? "inventory-frame" : null, loadInventoryFrame);
  const classes = ["mc-panel", frame ? "mc-panel--jar" : "mc-panel--approx", className].filter(Boolean).join(" ");
  const hasTitle = title !== undefined;
  return (
    <section
      className={classes}
      style={frame ? (panelProperties(frame) as CSSProperties) : undefined}
      aria-label={hasTitle ? undefined : ariaLabel}
    >
      {hasTitle && (
        <h2 className="mc-panel__title">
          <McText value={title} color={MC_TEXT_COLORS.containerTitle} shadow={false} />
        </h2>
      )}
      {children}
    </section>
  );
}
