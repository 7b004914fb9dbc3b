import type { ReactNode } from "react";

/** One row of a settings card: its label, its value and its buttons. */
export function SettingsRow({ label, children, actions }: { label: ReactNode; children?: ReactNode; actions?: ReactNode }) {
  return (
    <div className="lcr-settings-row">
      <span className="lcr-settings-row-label">{label}</span>
      <div className="lcr-settings-row-value">{children}</div>
      <div className="lcr-settings-row-actions">{actions}</div>
    </div>
  );
}

/** A titled card of rows; the navigation scrolls to it by its id. */
export function SettingsSection({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <section id={id} className="lcr-settings-section" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`} className="lcr-settings-section-title">
        {label}
      </h2>
      <div className="lcr-settings-card">{children}</div>
    </section>
  );
}
