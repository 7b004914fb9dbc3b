// The kit's context for the widgets inside it: starts in the approximate look and switches to the game's
// own art once the backend reports an installed game version.
import "../mc.css";
import { type ReactNode, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { gameAssetsStatus } from "../../core/ipc/client";
import { ensureMcFonts } from "../font/fonts";
import { useGuiScale } from "../scale/guiScale";
import { EMPTY_LANGUAGE, loadLanguage } from "../text/language";
import { McGuiContext, type McGuiContextValue, type McMaterial } from "./McGuiContext";

/** The look that an answer of game_assets_status allows: the game's art only when it says a version is there. */
export function materialFromStatus(status: unknown): McMaterial {
  return typeof status === "object" && status !== null && (status as { available?: unknown }).available === true
    ? "jar"
    : "approx";
}

export function McGuiProvider({ children, className }: { children?: ReactNode; className?: string }) {
  const gui = useGuiScale();
  const element = useRef<HTMLDivElement>(null);
  const [material, setMaterial] = useState<McMaterial>("approx");
  const [lang, setLang] = useState(EMPTY_LANGUAGE);

  useLayoutEffect(() => {
    element.current?.style.setProperty("--gui", `${gui.cssPerGuiPx}px`);
  }, [gui.cssPerGuiPx]);

  useEffect(() => {
    let mounted = true;
    void ensureMcFonts(false);
    gameAssetsStatus()
      .catch(() => ({ available: false, version: null }))
      .then((status) => {
        if (!mounted || materialFromStatus(status) !== "jar") return;
        setMaterial("jar");
        void ensureMcFonts(true);
        void loadLanguage().then((dictionary) => mounted && setLang(dictionary));
      });
    return () => {
      mounted = false;
    };
  }, []);

  const value = useMemo<McGuiContextValue>(
    () => ({ material, scale: gui.scale, cssPerGuiPx: gui.cssPerGuiPx, lang }),
    [material, gui.scale, gui.cssPerGuiPx, lang],
  );
  return (
    <div ref={element} className={className ? `mc-gui ${className}` : "mc-gui"} data-mc-material={material}>
      <McGuiContext.Provider value={value}>{children}</McGuiContext.Provider>
    </div>
  );
}
