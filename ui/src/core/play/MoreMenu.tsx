import { type KeyboardEvent as ReactKeyboardEvent, useEffect, useRef, useState } from "react";
import { openLauncherFolder } from "../ipc/client";

/** The side button "더 보기" with its menu: the log, the game folder and the log folder. */
export function MoreMenu({ profile, onOpenLog }: { profile: string | null; onOpenLog: () => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
    const onPointer = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const openFolder = (kind: "game" | "logs") => {
    setOpen(false);
    if (profile) void openLauncherFolder(profile, kind).catch(() => {});
  };
  // Up and down move between the items, as in any menu.
  const onMenuKey = (e: ReactKeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const items = Array.from(menu.current?.querySelectorAll<HTMLButtonElement>("[role=menuitem]:not([disabled])") ?? []);
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const next = items[(at + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length];
    next?.focus();
  };

  return (
    <div className="lcr-more" ref={root}>
      <button
        ref={button}
        type="button"
        className="dark lcr-cta-side"
        aria-label="더 보기"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        ⋯
      </button>
      {open && (
        <div ref={menu} className="lcr-more-menu" role="menu" aria-label="더 보기" onKeyDown={onMenuKey}>
          <button
            type="button"
            role="menuitem"
            className="lcr-more-item"
            onClick={() => {
              setOpen(false);
              onOpenLog();
            }}
          >
            실행 로그
          </button>
          <button type="button" role="menuitem" className="lcr-more-item" disabled={!profile} onClick={() => openFolder("game")}>
            게임 폴더 열기
          </button>
          <button type="button" role="menuitem" className="lcr-more-item" disabled={!profile} onClick={() => openFolder("logs")}>
            로그 폴더 열기
          </button>
        </div>
      )}
    </div>
  );
}
