import type { ReactNode } from "react";
import { Button } from "./Button";
import { EmptyState } from "./EmptyState";
import type { ResourcePhase } from "./useResource";
import { LINK_HINT } from "../text/shared";

export const LOADING_TEXT = "불러오는 중…";
export const NEEDS_LINK_MESSAGE = "마인크래프트 계정 연동 후 이용할 수 있습니다.";
export const ERROR_MESSAGE = "정보를 불러오지 못했습니다.";
export const ERROR_DETAIL = "잠시 후 다시 시도해 주세요.";
export const RETRY_LABEL = "다시 시도";

export interface ResourceFrameProps {
  phase: ResourcePhase;
  error?: { message: string } | null;
  onRetry?: () => void;
  needsLinkMessage?: ReactNode;
  needsLinkSubMessage?: ReactNode;
  errorMessage?: ReactNode;
  /** Shown while loading in place of the loading line; null shows nothing. */
  loadingSlot?: ReactNode;
  children?: ReactNode;
}

export function ResourceFrame({
  phase,
  error,
  onRetry,
  needsLinkMessage,
  needsLinkSubMessage,
  errorMessage,
  loadingSlot,
  children,
}: ResourceFrameProps) {
  switch (phase) {
    case "loading":
      if (loadingSlot !== undefined) return <>{loadingSlot}</>;
      return <EmptyState variant="inline" message={LOADING_TEXT} live="polite" />;
    case "needs-link":
      return (
        <EmptyState
          mascotMood="thinking"
          message={needsLinkMessage ?? NEEDS_LINK_MESSAGE}
          subMessage={needsLinkSubMessage ?? LINK_HINT}
        />
      );
    case "error":
      return (
        <EmptyState
          mascotMood="thinking"
          live="assertive"
          message={errorMessage ?? ERROR_MESSAGE}
          subMessage={error?.message ?? ERROR_DETAIL}
          action={<Button onClick={onRetry}>{RETRY_LABEL}</Button>}
        />
      );
    default:
      return <>{children}</>;
  }
}
