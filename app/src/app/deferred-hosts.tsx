import { usePendingConfirm } from "@/ui/confirm-request";
import { animatedScreen } from "@/ui/animated-screen";
import { OnceAsked } from "@/ui/lazy-screen";
import { useToasts } from "@/ui/toast";
import { ToastRegion } from "@/ui/toast-region";

// The toasts and the confirmation dialog draw with the animation library, which a start does
// not need: each loads the first time it has something to show, and stays mounted from then on
// so that it leaves with its own animation.

const ToastStack = animatedScreen(() => import("@/ui/Toaster").then((module) => module.ToastStack));
const ConfirmDialog = animatedScreen(() => import("@/ui/Confirm").then((module) => module.ConfirmHost));

export function Toasts() {
  const asked = useToasts((state) => state.toasts.length > 0);
  return (
    <ToastRegion>
      <OnceAsked asked={asked}>
        <ToastStack animateFirst />
      </OnceAsked>
    </ToastRegion>
  );
}

export function Confirmations() {
  const asked = usePendingConfirm((state) => state.pending !== null);
  return (
    <OnceAsked asked={asked}>
      <ConfirmDialog />
    </OnceAsked>
  );
}
