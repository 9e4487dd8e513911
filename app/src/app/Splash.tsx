import { motion } from "framer-motion";
import { RefreshCw, RotateCcw, WifiOff } from "lucide-react";
import { USING_CUSTOM_SERVER, changeApiUrl } from "@/lib/config";
import { Button, LogoMark } from "@/ui";
import { ServerButton } from "@/ui/ServerDialog";

export interface SplashProps {
  offline: boolean;
  onRetry(): void;
}

export function Splash({ offline, onRetry }: SplashProps) {
  return (
    <div className="aurora flex h-full min-h-screen flex-col items-center justify-center gap-6" data-testid="splash">
      <div className="absolute inset-x-0 top-0 h-10" data-vexo-drag-region="" />
      <motion.div
        animate={offline ? { scale: 1 } : { scale: [1, 1.06, 1] }}
        transition={offline ? { duration: 0 } : { duration: 1.6, repeat: Infinity }}
      >
        <LogoMark size={72} />
      </motion.div>
      {offline && (
        <div className="flex flex-col items-center gap-3" data-testid="offline">
          <p className="flex items-center gap-2 text-muted">
            <WifiOff size={16} aria-hidden="true" />
            Нет соединения с сервером
          </p>
          <Button variant="secondary" icon={<RefreshCw size={16} />} onClick={onRetry}>
            Повторить
          </Button>
          {USING_CUSTOM_SERVER && (
            <Button
              variant="ghost"
              size="sm"
              icon={<RotateCcw size={14} />}
              onClick={() => void changeApiUrl(null).catch(() => {})}
            >
              Вернуть сервер по умолчанию
            </Button>
          )}
          <ServerButton />
        </div>
      )}
    </div>
  );
}
