import { useCopyFeedback } from "../primitives/useCopyFeedback";
import { COPIED_MS, uuidDashed, uuidDigits, uuidShort } from "./accountRules";

/** The player id in short, as a button that copies it whole (dashed); nothing for an id that is not one. */
export function UuidChip({ uuid }: { uuid: string | null | undefined }) {
  const { copied, copy } = useCopyFeedback(COPIED_MS);
  const digits = uuidDigits(uuid);
  if (!digits) return null;
  return (
    <button type="button" className="lcr-uuid-chip" aria-label="UUID 복사" onClick={() => void copy(uuidDashed(digits))}>
      {copied ? "복사됨" : uuidShort(digits)}
    </button>
  );
}
