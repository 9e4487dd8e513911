import { useRef } from "react";
import { Button } from "./Button";
import { settlePending, usePendingConfirm, type PendingConfirm } from "./confirm-request";
import { Dialog } from "./Dialog";

/** The one dialog that serves `confirmAction`; rendered once near the root. */
export function ConfirmHost() {
  const pending = usePendingConfirm((s) => s.pending);
  // Keep the last request's texts on screen while the dialog animates out.
  const shown = useRef<PendingConfirm | null>(null);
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
