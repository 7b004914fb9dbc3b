import { createContext, useContext } from "react";
import { EMPTY_LANGUAGE, type McLanguage } from "../text/language";

export type McMaterial = "approx" | "jar";

/** What every Minecraft-look widget reads: its look, the GUI scale and the Korean dictionary. */
export interface McGuiContextValue {
  material: McMaterial;
  scale: number;
  cssPerGuiPx: number;
  lang: McLanguage;
}

export const McGuiContext = createContext<McGuiContextValue>({
  material: "approx",
  scale: 3,
  cssPerGuiPx: 3,
  lang: EMPTY_LANGUAGE,
});

export function useMcGui(): McGuiContextValue {
  return useContext(McGuiContext);
}
