import type { ReactNode } from "react";

/**
 * Where toasts show: present from the start, so that assistive technology announces the first
 * toast as it comes; what draws the toasts (ui/Toaster) may arrive later.
 */
export function ToastRegion({ children }: { children?: ReactNode }) {
  return (
    <div aria-live="polite" className="pointer-events-none fixed inset-x-4 bottom-5 z-[60] flex flex-col items-center gap-2">
      {children}
    </div>
  );
}
