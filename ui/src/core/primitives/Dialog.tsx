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
  // A press that began inside the dialog and was released over the overlay (selecting text past the
  // dialog's edge) ends in a click on the overlay: it closes nothing.
  const pressedInside = useRef(false);
  useFocusTrap(ref, { onClose });
  const onOverlayMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    pressedInside.current = e.target !== e.currentTarget;
  };
  const onOverlayClick = (e: MouseEvent<HTMLDivElement>) => {
    const inside = pressedInside.current;
    pressedInside.current = false;
    if (dismissOnOverlayClick && e.target === e.currentTarget && !inside) onClose?.();
  };
  return (
    <div className={joinClasses("lcr-overlay", overlayClassName)} onMouseDown={onOverlayMouseDown} onClick={onOverlayClick}>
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
