import { useRef } from "react";
import { create } from "zustand";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

export interface ConfirmRequest {
  title: string;
  text?: string;
  confirmLabel?: string;
  danger?: boolean;
}

interface Pending extends ConfirmRequest {
  settle: (answer: boolean) => void;
}

const usePendingConfirm = create<{ pending: Pending | null }>()(() => ({ pending: null }));

function settlePending(answer: boolean): void {
  const { pending } = usePendingConfirm.getState();
  if (!pending) return;
  usePendingConfirm.setState({ pending: null });
  pending.settle(answer);
}

/** Asks the user to confirm; web views may lack the browser's own confirmation box. A newer
 * request answers the one still open with false. */
export function confirmAction(request: ConfirmRequest): Promise<boolean> {
  settlePending(false);
  return new Promise<boolean>((resolve) => {
    usePendingConfirm.setState({ pending: { ...request, settle: resolve } });
  });
}

/** The one dialog that serves `confirmAction`; rendered once near the root. */
export function ConfirmHost() {
  const pending = usePendingConfirm((s) => s.pending);
  // Keep the last request's texts on screen while the dialog animates out.
  const shown = useRef<Pending | null>(null);
  if (pending) shown.current = pending;
  const request = pending ?? shown.current;
  const confirmButton = useRef<HTMLButtonElement>(null);

  return (
    <Dialog
      open={pending !== null}
      onOpenChange={(open) => {
        if (!open) settlePending(false);
      }}
      title={request?.title ?? ""}
      description={request?.text}
      initialFocus={confirmButton}
    >
      <div className="flex justify-end gap-2 px-6 pt-2 pb-5">
        <Button variant="secondary" onClick={() => settlePending(false)}>
          Отмена
        </Button>
        <Button ref={confirmButton} variant={request?.danger ? "danger" : "primary"} onClick={() => settlePending(true)}>
          {request?.confirmLabel ?? "Продолжить"}
        </Button>
      </div>
    </Dialog>
  );
}
