import type { ReactNode } from "react";

/** The account dialogs' name grid: each box a label over a value; an empty value reads "—". */
export function PairGrid({ rows }: { rows: ReadonlyArray<{ label: string; value: ReactNode }> }) {
  return (
    <div className="lcr-pair-grid">
      {rows.map(({ label, value }) => (
        <div className="lcr-pair-name" key={label}>
          <div className="lcr-pair-name-label">{label}</div>
          <div className="lcr-pair-name-value">{value === "" || value == null ? "—" : value}</div>
        </div>
      ))}
    </div>
  );
}
