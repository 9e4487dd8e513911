import { RefreshCw, RotateCcw, WifiOff } from "lucide-react";
import { USING_CUSTOM_SERVER, changeApiUrl } from "@/lib/config";
import { Button } from "@/ui";
import { ServerButton } from "@/ui/ServerDialog";

/** What the splash shows under the logo once a boot has failed; loaded only then. */
export function OfflineNotice({ onRetry }: { onRetry(): void }) {
  return (
    <div className="flex flex-col items-center gap-3" data-testid="offline">
      <p className="flex items-center gap-2 text-fg-muted">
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
  );
}
