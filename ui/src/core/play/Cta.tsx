import type { ReactNode } from "react";
import type { CtaMain } from "./derivePlayView";
import { ElapsedTime } from "./ElapsedTime";

function Note({ main }: { main: CtaMain }) {
  switch (main.kind) {
    case "progress":
      return <div className="dark lcr-cta-note">{`단계 ${main.step} / ${main.steps}`}</div>;
    case "maintenance":
      return main.message ? <div className="dark lcr-cta-note lcr-cta-note--strong">{main.message}</div> : null;
    case "error":
      return (
        <div className="dark lcr-cta-error" role="alert">
          <div className="lcr-cta-error-title">
            <span className="lcr-stage-dot lcr-stage-dot--danger" aria-hidden="true" /> 실행 실패
          </div>
          <div className="lcr-cta-error-body">{main.message}</div>
        </div>
      );
    case "ms_login":
      return (
        <ol className="dark lcr-cta-steps" aria-label="연결 단계">
          {main.steps.map((s) => (
            <li key={s.label} className={`lcr-cta-step lcr-cta-step--${s.tone}`}>
              {s.tone === "ok" && <span aria-hidden="true">✓ </span>}
              {s.label}
            </li>
          ))}
        </ol>
      );
    default:
      return null;
  }
}

export interface MainActions {
  onStart: () => void;
  onRetry: () => void;
  onResolveMismatch: () => void;
  /** Whether a profile is current (the start button needs one). */
  hasProfile: boolean;
}

function Main({ main, actions }: { main: CtaMain; actions: MainActions }) {
  switch (main.kind) {
    case "start":
      return (
        <button type="button" className="lcr-cta-main" disabled={main.disabled || !actions.hasProfile} onClick={actions.onStart}>
          게임 시작
        </button>
      );
    case "progress": {
      const known = main.percent !== null;
      return (
        <div
          className={known ? "lcr-cta-progress" : "lcr-cta-progress lcr-cta-progress--flow"}
          role="progressbar"
          aria-label={main.label}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={known ? main.percent! : undefined}
        >
          <div className="lcr-cta-progress-fill" style={known ? { width: `${main.percent}%` } : undefined} />
          <div className="lcr-cta-progress-text">
            <span>{main.label}</span>
            {known && <span className="lcr-cta-progress-pct lcr-num">{`${main.percent}%`}</span>}
          </div>
        </div>
      );
    }
    case "running":
      return (
        <div className="dark lcr-cta-running" role="status">
          <span className="lcr-stage-dot lcr-stage-dot--ok lcr-cta-running-dot" aria-hidden="true" />
          <span className="lcr-cta-running-label">플레이 중</span>
          <ElapsedTime since={main.since} />
        </div>
      );
    case "error":
      return (
        <button type="button" className="lcr-cta-main" disabled={!actions.hasProfile} onClick={actions.onRetry}>
          다시 시도
        </button>
      );
    case "ms_login":
      return (
        <button type="button" className="lcr-cta-main lcr-cta-main--wide" disabled={main.pending} onClick={actions.onStart}>
          Microsoft 로그인
        </button>
      );
    case "resolve_mismatch":
      return (
        <button type="button" className="lcr-cta-main lcr-cta-main--wide" onClick={actions.onResolveMismatch}>
          계정 불일치 해결
        </button>
      );
    case "maintenance":
      return (
        <button type="button" className="dark lcr-cta-main lcr-cta-main--muted" disabled>
          점검 중
        </button>
      );
    case "fullscreen":
      return null;
  }
}

/** The call to action: the note, then the row of the picker, the side elements and the main element. */
export function Cta({ main, actions, side }: { main: CtaMain; actions: MainActions; side: ReactNode }) {
  if (main.kind === "fullscreen") return null;
  return (
    <div className="lcr-cta">
      <Note main={main} />
      <div className="lcr-cta-row">
        {side}
        <Main main={main} actions={actions} />
      </div>
    </div>
  );
}
