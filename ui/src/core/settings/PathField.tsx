import { useState } from "react";
import { pathValue } from "./settingsRules";

/**
 * A path typed by the player. The field keeps the text as typed (so that a blank can be typed inside a
 * path); the record gets it with the blanks at its ends removed, and nothing left as null.
 */
export function PathField({
  value,
  onChange,
  placeholder,
  label,
  autoFocus,
}: {
  value: string | null;
  onChange: (value: string | null) => void;
  placeholder: string;
  label: string;
  autoFocus?: boolean;
}) {
  const [draft, setDraft] = useState(value ?? "");
  return (
    <input
      type="text"
      className="lcr-input lcr-settings-path-input"
      value={draft}
      placeholder={placeholder}
      aria-label={label}
      spellCheck={false}
      autoFocus={autoFocus}
      onChange={(e) => {
        setDraft(e.currentTarget.value);
        onChange(pathValue(e.currentTarget.value));
      }}
    />
  );
}
