import { type RefObject, useEffect } from "react";

/**
 * Puts the focus back on the last enabled button in `area` when `busy` ends and the focus was lost
 * meanwhile (a button disabled while busy drops it), so that a dialog stays usable from the keyboard.
 */
export function useRefocus(busy: boolean, area: RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (busy) return;
    const active = document.activeElement;
    if (active && active !== document.body) return;
    const buttons = area.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)");
    buttons?.[buttons.length - 1]?.focus();
  }, [busy, area]);
}
