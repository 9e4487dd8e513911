import { animatedScreen } from "@/ui/animated-screen";
import { LogoMark } from "@/ui/Logo";

const OfflineNotice = animatedScreen(() => import("./OfflineNotice").then((module) => module.OfflineNotice));

export interface SplashProps {
  offline: boolean;
  onRetry(): void;
}

export function Splash({ offline, onRetry }: SplashProps) {
  return (
    <div className="aurora flex h-full min-h-screen flex-col items-center justify-center gap-6" data-testid="splash">
      <div className="absolute inset-x-0 top-0 h-10" data-vexo-drag-region="" />
      {/* The logo breathes while the page loads, and stands still once the boot has failed. */}
      <div className={offline ? undefined : "splash-pulse"}>
        <LogoMark size={72} />
      </div>
      {offline && <OfflineNotice onRetry={onRetry} />}
    </div>
  );
}
