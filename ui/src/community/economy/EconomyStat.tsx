import { groupKo } from "../shared/money";

/** One figure over its label; a figure that is not known reads "—", without its unit. */
export function EconomyStat({ label, value, unit }: { label: string; value: number | null; unit: string }) {
  return (
    <div className="lcr-econ-stat">
      <span className="lcr-econ-stat-label">{label}</span>
      <span className="lcr-econ-stat-value lcr-num">
        {groupKo(value)}
        {value !== null && <span className="lcr-econ-stat-unit">{unit}</span>}
      </span>
    </div>
  );
}
