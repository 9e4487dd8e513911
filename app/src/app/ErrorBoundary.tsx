import { Component, type ErrorInfo, type ReactNode } from "react";
import { RefreshCw } from "lucide-react";
import { buttonClass } from "@/ui/button-class";
import { LogoMark } from "@/ui/Logo";

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("vexo chat crashed", error, info.componentStack);
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="aurora flex min-h-screen flex-col items-center justify-center gap-4 text-center">
        <LogoMark size={64} />
        <h1 className="text-lg font-semibold">Что-то пошло не так</h1>
        <p className="text-sm text-fg-muted">{error.message}</p>
        {/* Drawn like the kit's button without its press animation: the crash screen loads nothing. */}
        <button type="button" className={buttonClass({ variant: "secondary" })} onClick={() => window.location.reload()}>
          <RefreshCw size={16} />
          Перезапустить
        </button>
      </div>
    );
  }
}
