import * as RadixDialog from "@radix-ui/react-dialog";
import { AnimatePresence, motion } from "framer-motion";
import { X } from "lucide-react";
import { useRef, type ReactNode, type RefObject } from "react";
import { cn } from "./cn";
import { IconButton } from "./IconButton";

export interface DialogProps {
  open: boolean;
  /** Escape, the scrim and the close button ask for false; the owner decides. */
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  wide?: boolean;
  /** The control that gets the focus when the dialog opens; the first focusable one otherwise. */
  initialFocus?: RefObject<HTMLElement>;
  className?: string;
}

const PANEL_SPRING = { type: "spring", stiffness: 420, damping: 34 } as const;

export function Dialog({ open, onOpenChange, title, description, children, wide = false, initialFocus, className }: DialogProps) {
  // Dialogs here are opened by state, not by a trigger element, so the primitive would drop the
  // focus on the body when closing; remember where it was and give it back.
  const returnFocusTo = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current && typeof document !== "undefined") {
    returnFocusTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  }
  wasOpen.current = open;

  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <AnimatePresence>
        {open ? (
          <RadixDialog.Portal forceMount>
            <RadixDialog.Overlay asChild forceMount>
              <motion.div
                className="fixed inset-0 z-50 bg-[var(--overlay)] backdrop-blur-[2px]"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                exit={{ opacity: 0 }}
                transition={{ duration: 0.18 }}
              />
            </RadixDialog.Overlay>
            <div className="pointer-events-none fixed inset-0 z-50 flex items-center justify-center">
              <RadixDialog.Content
                asChild
                forceMount
                onOpenAutoFocus={(event) => {
                  if (!initialFocus?.current) return;
                  event.preventDefault();
                  initialFocus.current.focus();
                }}
                onCloseAutoFocus={(event) => {
                  event.preventDefault();
                  const target = returnFocusTo.current;
                  returnFocusTo.current = null;
                  if (target?.isConnected) target.focus();
                }}
              >
                <motion.div
                  className={cn(
                    "glass-strong pointer-events-auto flex w-[calc(100vw-24px)] flex-col overflow-hidden",
                    "max-h-[min(86vh,760px)] rounded-card border border-line shadow-lift outline-none",
                    wide ? "max-w-[880px]" : "max-w-[440px]",
                    className,
                  )}
                  initial={{ opacity: 0, scale: 0.94, y: "4%" }}
                  animate={{ opacity: 1, scale: 1, y: 0 }}
                  exit={{ opacity: 0, scale: 0.96, y: "2%" }}
                  transition={PANEL_SPRING}
                >
                  <div className="flex items-start gap-3 px-6 pt-5 pb-3">
                    <div className="flex min-w-0 flex-1 flex-col gap-1">
                      <RadixDialog.Title className="text-lg font-semibold tracking-tight text-fg">{title}</RadixDialog.Title>
                      {description ? (
                        <RadixDialog.Description className="text-sm text-muted">{description}</RadixDialog.Description>
                      ) : (
                        <RadixDialog.Description className="sr-only">{title}</RadixDialog.Description>
                      )}
                    </div>
                    <RadixDialog.Close asChild>
                      <IconButton label="Закрыть" size="sm" tooltip={false} className="-mr-2 -mt-1">
                        <X size={18} />
                      </IconButton>
                    </RadixDialog.Close>
                  </div>
                  {children}
                </motion.div>
              </RadixDialog.Content>
            </div>
          </RadixDialog.Portal>
        ) : null}
      </AnimatePresence>
    </RadixDialog.Root>
  );
}
