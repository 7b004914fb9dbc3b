import type { CSSProperties, ReactNode } from "react";
import { joinClasses } from "./joinClasses";
import { Mascot, type MascotMood } from "./Mascot";

export const EMPTY_MESSAGE = "데이터가 없습니다.";
export const subjectMessage = (subject: string) => `${subject}를 불러올 수 없습니다. 잠시 후 다시 시도해주세요.`;

export interface EmptyStateProps {
  icon?: ReactNode;
  title?: ReactNode;
  message?: ReactNode;
  subject?: string;
  subMessage?: ReactNode;
  action?: ReactNode;
  variant?: "centered" | "inline" | "card";
  mascotMood?: MascotMood;
  mascotMessage?: string;
  style?: CSSProperties;
  className?: string;
  live?: "polite" | "assertive";
}

export function EmptyState({
  icon,
  title,
  message,
  subject,
  subMessage,
  action,
  variant = "centered",
  mascotMood,
  mascotMessage,
  style,
  className,
  live,
}: EmptyStateProps) {
  const liveProps =
    live === "assertive"
      ? ({ role: "alert", "aria-live": "assertive" } as const)
      : live
        ? ({ role: "status", "aria-live": live } as const)
        : {};
  const text = message ?? (subject ? subjectMessage(subject) : EMPTY_MESSAGE);
  if (variant === "inline") {
    return (
      <p className={joinClasses("lcr-empty-inline", className)} style={style} {...liveProps}>
        {text}
        {subMessage && <span className="lcr-empty-inline-sub">{subMessage}</span>}
      </p>
    );
  }
  const base = variant === "card" ? "lcr-empty-card" : "lcr-empty-centered";
  const shownIcon = mascotMood ? <Mascot mood={mascotMood} size="sm" message={mascotMessage} /> : icon;
  return (
    <div className={joinClasses(base, className)} style={style} {...liveProps}>
      {shownIcon && <div className={`${base}-icon`}>{shownIcon}</div>}
      {title && <div className={`${base}-title`}>{title}</div>}
      <div className={`${base}-message`}>{text}</div>
      {subMessage && <div className={`${base}-sub`}>{subMessage}</div>}
      {action && <div className={`${base}-action`}>{action}</div>}
    </div>
  );
}
