import { type MouseEvent, type ReactNode, useRef } from "react";
import { joinClasses } from "./joinClasses";
import { useFocusTrap } from "./useFocusTrap";

export interface DialogProps {
  onClose?: () => void;
  labelledBy?: string;
  dismissOnOverlayClick?: boolean;
  dialogClassName?: string;
  overlayClassName?: string;
  children?: ReactNode;
}

export function Dialog({
  onClose,
  labelledBy,
  dismissOnOverlayClick = false,
  dialogClassName,
  overlayClassName,
  children,
}: DialogProps) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { onClose });
  const onOverlayClick = (e: MouseEvent<HTMLDivElement>) => {
    if (dismissOnOverlayClick && e.target === e.currentTarget) onClose?.();
  };
  return (
    <div className={joinClasses("lcr-overlay", overlayClassName)} onClick={onOverlayClick}>
      <div
        ref={ref}
        className={joinClasses("lcr-dialog", dialogClassName)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
