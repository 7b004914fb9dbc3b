import type { ReactNode } from "react";
import { ResourceFrame } from "../../core/primitives/ResourceFrame";
import type { Resource } from "../../core/primitives/useResource";

export const LINK_SUB_MESSAGE = "계정 탭에서 연동을 완료해 주세요.";

export interface CommunityFrameProps {
  resource: Resource<unknown>;
  /** Shown while the community sign-in is missing. */
  needsLinkMessage: string;
  errorMessage: string;
  loadingSlot?: ReactNode;
  children?: ReactNode;
}

/** A community view's loading, sign-in hint, failure with "다시 시도", or the view. */
export function CommunityFrame({ resource, needsLinkMessage, errorMessage, loadingSlot, children }: CommunityFrameProps) {
  return (
    <ResourceFrame
      phase={resource.phase}
      error={resource.error}
      onRetry={resource.reload}
      needsLinkMessage={needsLinkMessage}
      needsLinkSubMessage={LINK_SUB_MESSAGE}
      errorMessage={errorMessage}
      loadingSlot={loadingSlot}
    >
      {children}
    </ResourceFrame>
  );
}
