import { memo, useMemo } from "react";
import { useMcGui } from "../context/McGuiContext";
import { type TextComponent, MC_TEXT_COLORS, flattenText } from "./components";
import { obfuscateText, runStyle } from "./runStyle";

export interface McTextProps {
  value: string | TextComponent;
  color?: number;
  shadow?: boolean;
  outline?: boolean;
  italic?: boolean;
  className?: string;
}

/** Game-formatted text: one span per styled run, written as text (never as markup). */
export const McText = memo(function McText({
  value,
  color = MC_TEXT_COLORS.default,
  shadow = true,
  outline = false,
  italic,
  className,
}: McTextProps) {
  const { lang } = useMcGui();
  const runs = useMemo(() => flattenText(value, { color, italic, translate: lang.get }), [value, color, italic, lang]);
  return (
    <span className={className ? `mc-text ${className}` : "mc-text"}>
      {runs.map((run, i) => (
        <span key={i} style={runStyle(run, { shadow, outline })}>
          {run.obfuscated ? obfuscateText(run.text) : run.text}
        </span>
      ))}
    </span>
  );
});
