import { Component, Fragment, type ReactNode } from "react";
import { ResourceFrame } from "../../core/primitives/ResourceFrame";

export interface ViewBoundaryProps {
  /** The view's own failure message, as its frame words a failed load (the frame's default without one). */
  errorMessage?: string;
  /** Called by "다시 시도" besides drawing the view anew, for data that the view's page holds. */
  onRetry?: () => void;
  /** A change of this value (new data, for one) draws a failed view anew by itself. */
  resetKey?: unknown;
  children?: ReactNode;
}

interface ViewBoundaryState {
  failed: boolean;
  /** Raised by every retry, so that the view is made afresh and loads its data again. */
  attempt: number;
}

/**
 * One community view's guard: a view that fails to draw shows its own failure face with "다시 시도", and the
 * frame, the page's other views and their tabs stay.
 */
export class ViewBoundary extends Component<ViewBoundaryProps, ViewBoundaryState> {
  state: ViewBoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<ViewBoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  componentDidUpdate(previous: ViewBoundaryProps) {
    if (this.state.failed && !Object.is(previous.resetKey, this.props.resetKey)) this.retry(false);
  }

  private retry(asked: boolean) {
    this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));
    if (asked) this.props.onRetry?.();
  }

  render() {
    if (this.state.failed) {
      return <ResourceFrame phase="error" errorMessage={this.props.errorMessage} onRetry={() => this.retry(true)} />;
    }
    return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
  }
}
