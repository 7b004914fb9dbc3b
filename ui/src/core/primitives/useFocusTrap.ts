import { type RefObject, useLayoutEffect, useRef } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

/** Focusable elements inside the container, in document order: those laid out, or holding the focus. */
export function focusableIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.offsetParent !== null || el === document.activeElement,
  );
}

// Open traps, the most recent last: only the topmost one handles keys, so that a dialog opened over
// another keeps Tab and Escape to itself.
const traps: object[] = [];

/** Keeps the keyboard focus inside the container while it is shown; Escape calls onClose. */
export function useFocusTrap(container: RefObject<HTMLElement | null>, { onClose }: { onClose?: () => void } = {}) {
  const latestOnClose = useRef(onClose);
  latestOnClose.current = onClose;

  // Taken before the dialog is first painted: a key pressed the moment it shows goes to its first button,
  // never to the control of the page behind that had the focus (a plain effect can run a frame later).
  useLayoutEffect(() => {
    const root = container.current;
    if (!root) return;
    const token = {};
    traps.push(token);
    const previous = document.activeElement as HTMLElement | null;
    (focusableIn(root)[0] ?? root).focus();

    const onKey = (e: KeyboardEvent) => {
      if (traps[traps.length - 1] !== token) return;
      if (e.key === "Escape") {
        if (latestOnClose.current) {
          e.preventDefault();
          latestOnClose.current();
        }
        return;
      }
      // WebKitGTK reports Shift+Tab (GTK's ISO_Left_Tab) with the key "Unidentified"; its code is Tab.
      if (e.key !== "Tab" && e.code !== "Tab") return;
      const items = focusableIn(root);
      if (items.length === 0) {
        e.preventDefault();
        root.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (e.shiftKey && (active === first || active === root)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      const at = traps.indexOf(token);
      if (at >= 0) traps.splice(at, 1);
      if (previous && typeof previous.focus === "function") previous.focus();
    };
  }, [container]);
}
