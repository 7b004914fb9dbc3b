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
  // A click on the overlay closes only when its press and its release were both on the overlay. When they
  // were on different elements the engine fires the click on their common ancestor, which is the overlay
  // for a press or a release inside the dialog (selecting its text past its edge, or the other way).
  const pointer = useRef({ pressedElsewhere: false, releasedElsewhere: false });
  useFocusTrap(ref, { onClose });
  const onOverlayMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    pointer.current = { pressedElsewhere: e.target !== e.currentTarget, releasedElsewhere: false };
  };
  const onOverlayMouseUp = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) pointer.current.releasedElsewhere = true;
  };
  const onOverlayClick = (e: MouseEvent<HTMLDivElement>) => {
    const { pressedElsewhere, releasedElsewhere } = pointer.current;
    pointer.current = { pressedElsewhere: false, releasedElsewhere: false };
    if (dismissOnOverlayClick && e.target === e.currentTarget && !pressedElsewhere && !releasedElsewhere) onClose?.();
  };
  return (
    <div
      className={joinClasses("lcr-overlay", overlayClassName)}
      onMouseDown={onOverlayMouseDown}
      onMouseUp={onOverlayMouseUp}
      onClick={onOverlayClick}
    >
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
