// Contains a rendering failure of a page's layers: the failure goes to the
// console and the layers are left out until the position or the reset key
// changes; the page and the other pages go on.
import { Component, type ErrorInfo, type ReactNode } from "react";

interface OverlayBoundaryProps {
  pageNumber: number;
  resetKey: string;
  children?: ReactNode;
}

interface OverlayBoundaryState {
  failedFor: string | null;
}

export class OverlayBoundary extends Component<OverlayBoundaryProps, OverlayBoundaryState> {
  state: OverlayBoundaryState = { failedFor: null };

  static getDerivedStateFromError(): Partial<OverlayBoundaryState> {
    return { failedFor: "" };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`Page overlay failed (page ${this.props.pageNumber}):`, error, info.componentStack);
    this.setState({ failedFor: this.identity() });
  }

  private identity(): string {
    return `${this.props.pageNumber}|${this.props.resetKey}`;
  }

  render(): ReactNode {
    const { failedFor } = this.state;
    if (failedFor === "" || (failedFor !== null && failedFor === this.identity())) return null;
    return this.props.children;
  }
}
