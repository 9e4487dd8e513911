import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Spinner } from "@/ui";

export function BackLink({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="-ml-1 inline-flex items-center gap-1.5 self-start rounded-lg px-1 py-0.5 text-sm font-medium text-muted transition-colors hover:text-fg"
    >
      <ArrowLeft size={16} aria-hidden="true" />
      {children}
    </button>
  );
}

export function StepTitle({ title, line }: { title: ReactNode; line?: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <h1 className="text-2xl font-semibold tracking-tight text-fg">{title}</h1>
      {line ? <p className="text-[15px] text-muted">{line}</p> : null}
    </div>
  );
}

/** Under a code input: the running check, or the last error. */
export function StatusLine({ checking, error }: { checking: boolean; error: string | null }) {
  return (
    <div className="flex min-h-6 items-center justify-center gap-2 text-sm" aria-live="polite">
      {checking ? (
        <>
          <Spinner size={16} label="Проверяем…" />
          <span className="text-muted">Проверяем…</span>
        </>
      ) : error ? (
        <span role="alert" className="text-center text-danger">
          {error}
        </span>
      ) : null}
    </div>
  );
}

/** Finishes a checked sign-in again after its session could not be stored. */
export function RetryButton({ onClick, busy }: { onClick: () => void; busy: boolean }) {
  return (
    <Button variant="secondary" block onClick={onClick} loading={busy}>
      Повторить
    </Button>
  );
}
