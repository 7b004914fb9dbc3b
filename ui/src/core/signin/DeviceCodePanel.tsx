import { type MouseEvent, useEffect, useState } from "react";
import type { DeviceCode } from "../ipc/client";
import { openExternal } from "../ipc/client";
import { Button } from "../primitives/Button";
import { useCopyFeedback } from "../primitives/useCopyFeedback";
import { formatRemaining, shortenAddress } from "./steps";

export const COUNTDOWN_TICK_MS = 1000;
export const COPIED_MS = 2000;

export interface DeviceCodePanelProps {
  event: DeviceCode;
  onCancel: () => void;
}

/** The code to type on Microsoft's page, with copy, open and the time left. */
export function DeviceCodePanel({ event, onCancel }: DeviceCodePanelProps) {
  const { userCode, expiresInSecs, verificationUri } = event;
  const [remaining, setRemaining] = useState(expiresInSecs);
  const { copied, copy } = useCopyFeedback(COPIED_MS);

  // Counted on the clock from the moment the code was shown, so a late tick does not slow it down.
  useEffect(() => {
    const shownAt = Date.now();
    setRemaining(expiresInSecs);
    const timer = setInterval(() => {
      setRemaining(expiresInSecs - Math.floor((Date.now() - shownAt) / 1000));
    }, COUNTDOWN_TICK_MS);
    return () => clearInterval(timer);
  }, [userCode, expiresInSecs]);

  const selectAll = (e: MouseEvent<HTMLElement>) => {
    const range = document.createRange();
    range.selectNodeContents(e.currentTarget);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
  };

  return (
    <div className="lcr-auth-body">
      <h1 className="lcr-auth-title">Microsoft 로그인</h1>
      <div className="lcr-auth-code">
        <span className="lcr-auth-code-value" onClick={selectAll}>
          {userCode}
        </span>
        <Button size="sm" className="lcr-auth-code-copy" onClick={() => void copy(userCode)}>
          {copied ? "복사됨" : "복사"}
        </Button>
      </div>
      <Button
        variant="primary"
        className="lcr-auth-primary"
        onClick={() => void openExternal(verificationUri).catch(() => {})}
      >
        {`${shortenAddress(verificationUri)} 열기`}
      </Button>
      <div className="lcr-auth-foot lcr-row lcr-row-between">
        <span>남은 시간 {formatRemaining(remaining)}</span>
        <Button variant="ghost" className="lcr-auth-ghost" onClick={onCancel}>
          취소
        </Button>
      </div>
    </div>
  );
}
