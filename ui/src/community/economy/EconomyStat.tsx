import { groupKo } from "../shared/money";

export function EconomyStat({ label, value, unit }: { label: string; value: number; unit: string }) {
  return (
    <div className="lcr-econ-stat">
      <span className="lcr-econ-stat-label">{label}</span>
      <span className="lcr-econ-stat-value">
        {groupKo(value)}
        <span className="lcr-econ-stat-unit">{unit}</span>
      </span>
    </div>
  );
}
