// The RPG character card's small pieces: a point chip, an equipment row and a skill chip.
export function RpgPointChip({ label, value }: { label: string; value: number }) {
  return (
    <span className={value > 0 ? "lcr-rpg-point-chip lcr-rpg-point-chip--has" : "lcr-rpg-point-chip"}>
      <span className="lcr-rpg-point-chip-label">{label}</span>
      <span className="lcr-rpg-point-chip-value lcr-num">{value}</span>
    </span>
  );
}

export function RpgItemRow({ slot, name }: { slot: string; name: string | null }) {
  return (
    <div className="lcr-rpg-item-row">
      <span className="lcr-rpg-item-slot">{slot}</span>
      <span className="lcr-rpg-item-name">{name}</span>
    </div>
  );
}

export function RpgSkillChip({ name, level }: { name: string | null; level: number | null }) {
  return (
    <span className="lcr-rpg-skill-chip">
      <span className="lcr-rpg-skill-chip-name">{name}</span>
      <span className="lcr-rpg-skill-chip-lv lcr-num">Lv.{level ?? "—"}</span>
    </span>
  );
}
