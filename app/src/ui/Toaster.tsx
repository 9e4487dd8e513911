import { AnimatePresence, motion } from "framer-motion";
import { CircleAlert, CircleCheck, Info } from "lucide-react";
import { useToasts, type ToastTone } from "./toast";
import { ToastRegion } from "./toast-region";

const ICONS: Record<ToastTone, JSX.Element> = {
  info: <Info size={18} className="shrink-0 text-accent" aria-hidden="true" />,
  error: <CircleAlert size={18} className="shrink-0 text-danger" aria-hidden="true" />,
  success: <CircleCheck size={18} className="shrink-0 text-success" aria-hidden="true" />,
};

const SPRING = { type: "spring", stiffness: 460, damping: 32 } as const;

/**
 * The toasts themselves, inside their region (ui/toast-region). Toasts already there when it
 * mounts show at once, unless `animateFirst` (a stack mounted for its first toast).
 */
export function ToastStack({ animateFirst = false }: { animateFirst?: boolean }) {
  const toasts = useToasts((s) => s.toasts);
  const dismiss = useToasts((s) => s.dismiss);
  return (
    <AnimatePresence initial={animateFirst}>
      {toasts.map((t) => (
        <motion.button
          key={t.id}
          type="button"
          layout
          initial={{ opacity: 0, y: 16, scale: 0.96 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: 8, scale: 0.98 }}
          transition={SPRING}
          onClick={() => dismiss(t.id)}
          data-tone={t.tone}
          className="glass-strong pointer-events-auto flex max-w-md items-center gap-2.5 rounded-control border border-line px-4 py-3 text-left text-sm font-medium text-fg shadow-lift"
        >
          {ICONS[t.tone]}
          <span>{t.message}</span>
        </motion.button>
      ))}
    </AnimatePresence>
  );
}

/** The toast view, rendered once near the root: above dialogs, below the forced-update screen. */
export function Toaster() {
  return (
    <ToastRegion>
      <ToastStack />
    </ToastRegion>
  );
}
