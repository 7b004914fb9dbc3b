import { Component, type ReactNode } from "react";
import { Button } from "../primitives/Button";
import { EmptyState } from "../primitives/EmptyState";

export const CRASH_MESSAGE = "화면을 그리는 중 문제가 생겼습니다.";
export const RELOAD_LABEL = "다시 불러오기";

/** One bad record must not blank the window: a failed render shows a message with a reload button. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="lcr-screen-centered">
        <EmptyState
          mascotMood="sad"
          live="assertive"
          message={CRASH_MESSAGE}
          action={
            <Button variant="primary" onClick={() => window.location.reload()}>
              {RELOAD_LABEL}
            </Button>
          }
        />
      </div>
    );
  }
}
