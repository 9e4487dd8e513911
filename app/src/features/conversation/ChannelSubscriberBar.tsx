import { Bell, BellOff } from "lucide-react";
import { useDoriSummary } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { isMuted, MUTE_FOREVER, updateMyDori } from "@/lib/dori-actions";
import { Button } from "@/ui/Button";

/** A subscriber of a channel cannot post; in the composer's place they get its mute switch. */
export function ChannelSubscriberBar({ doriId }: { doriId: string }) {
  const summary = useDoriSummary(doriId);
  const now = useNow();
  if (summary === undefined) return null;
  const muted = isMuted(summary, now);
  return (
    <div className="glass shrink-0 border-t border-line px-4 py-3">
      <Button
        variant="secondary"
        block
        icon={muted ? <Bell size={18} /> : <BellOff size={18} />}
        onClick={() => void updateMyDori(summary, { mutedUntil: muted ? null : MUTE_FOREVER })}
      >
        {muted ? "Включить уведомления" : "Выключить уведомления"}
      </Button>
    </div>
  );
}
