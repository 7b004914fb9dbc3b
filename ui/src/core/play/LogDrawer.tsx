import { type KeyboardEvent, useEffect, useRef, useState } from "react";
import { openLauncherFolder } from "../ipc/client";
import { useCopyFeedback } from "../primitives/useCopyFeedback";
import { LogBox, type LogSource } from "./LogBox";
import { formatLineCount, logAsText } from "./playText";

export const COPIED_MS = 2000;
const NARROW = "(max-width: 1000px)";

function useNarrowWindow(): boolean {
  const query = () => (typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(NARROW) : null);
  const [narrow, setNarrow] = useState(() => query()?.matches ?? false);
  useEffect(() => {
    const q = query();
    if (!q) return;
    const follow = () => setNarrow(q.matches);
    follow();
    q.addEventListener("change", follow);
    return () => q.removeEventListener("change", follow);
  }, []);
  return narrow;
}

export interface LogDrawerProps {
  open: boolean;
  onClose: () => void;
  logs: LogSource;
  profile: string | null;
}

/** The launch log at the bottom of the window: the line count, copy, the log folder and the list. */
export function LogDrawer({ open, onClose, logs, profile }: LogDrawerProps) {
  if (!open) return null;
  return <OpenDrawer onClose={onClose} logs={logs} profile={profile} />;
}

function OpenDrawer({ onClose, logs, profile }: Omit<LogDrawerProps, "open">) {
  const narrow = useNarrowWindow();
  const { copied, copy } = useCopyFeedback(COPIED_MS);
  const region = useRef<HTMLElement>(null);

  useEffect(() => {
    // The keyboard follows the drawer in, and goes back where it was when the drawer closes.
    const previous = document.activeElement as HTMLElement | null;
    region.current?.focus();
    return () => {
      if (previous && previous.isConnected && typeof previous.focus === "function") previous.focus();
    };
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    onClose();
  };

  return (
    <section ref={region} className="dark lcr-log-drawer" aria-label="실행 로그" tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="lcr-log-drawer-head">
        <span className="lcr-log-drawer-title">실행 로그</span>
        <span className="lcr-log-drawer-count lcr-num">{formatLineCount(logs.length)}</span>
        <span className="lcr-grow" />
        <button type="button" className="lcr-log-drawer-btn" disabled={logs.length === 0} onClick={() => void copy(logAsText(logs.slice(0, logs.length)))}>
          {copied ? "복사됨" : "복사"}
        </button>
        <button
          type="button"
          className="lcr-log-drawer-btn"
          disabled={!profile}
          onClick={() => profile && void openLauncherFolder(profile, "logs").catch(() => {})}
        >
          로그 폴더
        </button>
        <button type="button" className="lcr-log-drawer-close" aria-label="로그 닫기" onClick={onClose}>
          ✕
        </button>
      </div>
      <LogBox logs={logs} height={narrow ? 146 : 196} />
    </section>
  );
}
