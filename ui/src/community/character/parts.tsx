// Pieces the character page's sub-tabs share: a titled card, a progress bar and a row of tabs.
import type { ReactNode } from "react";
import { Card, CardContent, CardHeader, CardTitle } from "../../core/primitives/Card";

export function TitledCard({ title, contentClassName, children }: { title: ReactNode; contentClassName?: string; children?: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className={contentClassName}>{children}</CardContent>
    </Card>
  );
}

export function ProgressBar({ percent, label, className = "lcr-progress" }: { percent: number; label: string; className?: string }) {
  return (
    <div className={className} role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100} aria-label={label}>
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}

export interface TabRowProps<K extends string> {
  /** A tab that is disabled cannot be chosen. */
  tabs: ReadonlyArray<{ key: K; label: string; disabled?: boolean }>;
  selected: K;
  onSelect: (key: K) => void;
  /** The row's extra class and the tabs' class (the selected one adds "--active" to it). */
  rowClass: string;
  tabClass: string;
}

export function TabRow<K extends string>({ tabs, selected, onSelect, rowClass, tabClass }: TabRowProps<K>) {
  return (
    <div className={`lcr-row ${rowClass}`} role="tablist">
      {tabs.map((t) => (
        <button
          key={t.key}
          type="button"
          role="tab"
          aria-selected={t.key === selected}
          className={t.key === selected ? `${tabClass} ${tabClass}--active` : tabClass}
          disabled={t.disabled}
          onClick={() => onSelect(t.key)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}
