import { create } from "zustand";

// The open confirmation request; its dialog (ui/Confirm) may load only once one is asked for.

export interface ConfirmRequest {
  title: string;
  text?: string;
  confirmLabel?: string;
  danger?: boolean;
}

export interface PendingConfirm extends ConfirmRequest {
  settle: (answer: boolean) => void;
}

export const usePendingConfirm = create<{ pending: PendingConfirm | null }>()(() => ({ pending: null }));

export function settlePending(answer: boolean): void {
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
