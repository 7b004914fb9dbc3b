import { useEffect, useRef, useState } from "react";
import { copyText } from "../primitives/copyText";
import { COPIED_MS, uuidDashed, uuidDigits, uuidShort } from "./accountRules";

/** The player id in short, as a button that copies it whole (dashed); nothing for an id that is not one. */
export function UuidChip({ uuid }: { uuid: string | null | undefined }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const digits = uuidDigits(uuid);
  if (!digits) return null;
  const copy = async () => {
    if (!(await copyText(uuidDashed(digits)))) return;
    if (timer.current !== null) clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(false);
    }, COPIED_MS);
  };
  return (
    <button type="button" className="lcr-uuid-chip" aria-label="UUID 복사" onClick={() => void copy()}>
      {copied ? "복사됨" : uuidShort(digits)}
    </button>
  );
}
