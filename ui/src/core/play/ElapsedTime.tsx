import { useEffect, useState } from "react";
import { formatElapsed } from "./playText";

/** The time since `since`, renewed every second; nothing without a start time. */
export function ElapsedTime({ since, now = Date.now }: { since: number | null; now?: () => number }) {
  const [at, setAt] = useState(now);
  useEffect(() => {
    if (since === null) return;
    setAt(now());
    const timer = setInterval(() => setAt(now()), 1000);
    return () => clearInterval(timer);
  }, [since, now]);
  if (since === null) return null;
  return <span className="lcr-cta-elapsed lcr-num">{formatElapsed(at - since)}</span>;
}
