// The GUI scale: how many device pixels one GUI pixel covers, the largest whole number that keeps at least
// 320 x 240 GUI pixels on the window, so pixel art stays sharp.
import { useEffect, useState } from "react";

export interface GuiScale {
  scale: number;
  cssPerGuiPx: number;
}

export function computeGuiScale(view: { width: number; height: number; devicePixelRatio: number }): GuiScale {
  const ratio = Number.isFinite(view.devicePixelRatio) && view.devicePixelRatio > 0 ? view.devicePixelRatio : 1;
  const w = Math.round(view.width * ratio);
  const h = Math.round(view.height * ratio);
  let scale = 1;
  while (Math.floor(w / (scale + 1)) >= 320 && Math.floor(h / (scale + 1)) >= 240) scale++;
  return { scale, cssPerGuiPx: scale / ratio };
}

/** A scale no larger than the given one at which `contentGuiPx` fits into `availableCssPx` (never below 1). */
export function fitGuiScale(gui: GuiScale, contentGuiPx: number, availableCssPx: number): GuiScale {
  if (!(contentGuiPx > 0) || !(availableCssPx > 0)) return gui;
  const ratio = gui.scale / gui.cssPerGuiPx;
  const fitted = Math.max(1, Math.min(gui.scale, Math.floor((availableCssPx * ratio) / contentGuiPx)));
  return fitted === gui.scale ? gui : { scale: fitted, cssPerGuiPx: fitted / ratio };
}

const windowScale = () =>
  computeGuiScale({ width: window.innerWidth, height: window.innerHeight, devicePixelRatio: window.devicePixelRatio });

/** The window's GUI scale, recomputed on resizes and device-pixel-ratio changes. */
export function useGuiScale(): GuiScale {
  const [gui, setGui] = useState(windowScale);
  useEffect(() => {
    let query: MediaQueryList | null = null;
    const update = () => {
      const next = windowScale();
      setGui((old) => (old.scale === next.scale && old.cssPerGuiPx === next.cssPerGuiPx ? old : next));
    };
    // A resolution query matches only the ratio it was made for: re-armed after each change.
    const arm = () => {
      query?.removeEventListener("change", onRatio);
      query = typeof window.matchMedia === "function" ? window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`) : null;
      query?.addEventListener("change", onRatio);
    };
    const onRatio = () => {
      update();
      arm();
    };
    arm();
    update();
    window.addEventListener("resize", update);
    return () => {
      window.removeEventListener("resize", update);
      query?.removeEventListener("change", onRatio);
    };
  }, []);
  return gui;
}
