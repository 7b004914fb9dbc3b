import type { Profile } from "../ipc/client";

export interface ProfilePickerProps {
  phase: string;
  profiles: readonly Profile[];
  selected: string | null;
  enabled: boolean;
  onSelect: (slug: string) => void;
  onReload: () => void;
}

/** The server choice: a retry when the list failed, nothing with fewer than two, else a drop-down. */
export function ProfilePicker({ phase, profiles, selected, enabled, onSelect, onReload }: ProfilePickerProps) {
  if (phase === "error" || phase === "needs-link") {
    return (
      <button type="button" className="dark lcr-cta-side lcr-cta-side--text" onClick={onReload}>
        서버 목록 다시
      </button>
    );
  }
  if (profiles.length < 2) return null;
  const listed = selected !== null && profiles.some((p) => p.slug === selected);
  return (
    <select
      className="dark lcr-cta-picker"
      aria-label="서버"
      value={listed ? selected : ""}
      disabled={!enabled}
      onChange={(e) => e.target.value && onSelect(e.target.value)}
    >
      {!listed && (
        <option value="" disabled>
          서버 고르기
        </option>
      )}
      {profiles.map((p) => (
        <option key={p.slug} value={p.slug}>
          {p.displayName}
        </option>
      ))}
    </select>
  );
}
