import { useCallback, useEffect, useRef, useState } from "react";
import { copyText } from "./copyText";

/**
 * Copies a text and says so for a while: `copied` is true for `ms` after the latest successful copy
 * (a new copy starts the time again). The timer ends with the component; a copy that finishes after
 * that changes nothing.
 */
export function useCopyFeedback(ms: number): { copied: boolean; copy: (text: string) => Promise<void> } {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);
  const copy = useCallback(
    async (text: string) => {
      if (!(await copyText(text)) || !mounted.current) return;
      if (timer.current !== null) clearTimeout(timer.current);
      setCopied(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        setCopied(false);
      }, ms);
    },
    [ms],
  );
  return { copied, copy };
}
