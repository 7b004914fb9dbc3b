import type { ReactNode } from "react";
import { joinClasses } from "../primitives/joinClasses";
import { Backdrop } from "./Backdrop";
import type { StageChip } from "./derivePlayView";
import { OnlineFaces } from "./OnlineFaces";
import { statusChip } from "./serverStatus";
import { useServerStatus } from "./useServerStatus";

export interface PlayStageProps {
  title: string;
  version?: string | null;
  stageChips?: StageChip[];
  dimmed?: boolean;
  children?: ReactNode;
}

/** The stage: the picture, the profile's name and version, the live server status and who is online. */
export function PlayStage({ title, version, stageChips = [], dimmed = false, children }: PlayStageProps) {
  const status = useServerStatus();
  const chip = statusChip(status);
  return (
    <section className={joinClasses("lcr-stage", dimmed && "lcr-stage--dimmed")} aria-label="서버">
      <div className="dark lcr-stage-layer">
        <Backdrop />
        <div className="lcr-stage-head">
          <h1 className="lcr-stage-title">{title}</h1>
          <div className="lcr-stage-chips">
            {!dimmed && (
              <span className="lcr-stage-chip">
                <span className={`lcr-stage-dot ${chip.live ? "lcr-stage-dot--ok" : "lcr-stage-dot--off"}`} aria-hidden="true" />
                {chip.label}
              </span>
            )}
            {version && <span className="lcr-stage-chip">{version}</span>}
            {stageChips.map((c) => (
              <span key={c.label} className={`lcr-stage-chip lcr-stage-chip--${c.tone}`}>
                {c.label}
              </span>
            ))}
          </div>
        </div>
        {!dimmed && status.kind === "online" && <OnlineFaces people={status.people} />}
        <div className="lcr-stage-cta">{children}</div>
      </div>
    </section>
  );
}
