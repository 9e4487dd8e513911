import { create } from "zustand";

export type ToastTone = "info" | "error" | "success";

export interface Toast {
  id: number;
  message: string;
  tone: ToastTone;
}

interface ToastState {
  /** The visible toasts, oldest first. */
  toasts: Toast[];
  push: (message: string, tone?: ToastTone) => void;
  dismiss: (id: number) => void;
}

export const TOAST_LIFETIME_MS = 4200;
/** A new toast keeps this many of the existing ones, so at most three are on screen. */
const KEPT_WHEN_PUSHING = 2;

let lastId = 0;

export const useToasts = create<ToastState>()((set) => ({
  toasts: [],
  push: (message, tone = "info") => {
    const id = ++lastId;
    set((state) => ({ toasts: [...state.toasts.slice(-KEPT_WHEN_PUSHING), { id, message, tone }] }));
    // A toast pushed out early leaves this timer with nothing to remove, which is fine.
    setTimeout(() => useToasts.getState().dismiss(id), TOAST_LIFETIME_MS);
  },
  dismiss: (id) =>
    set((state) => (state.toasts.some((t) => t.id === id) ? { toasts: state.toasts.filter((t) => t.id !== id) } : state)),
}));

/** Shows a toast from anywhere, components or not. */
export function toast(message: string, tone?: ToastTone): void {
  useToasts.getState().push(message, tone);
}
