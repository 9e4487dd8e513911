import { Phone } from "lucide-react";
import { startCall } from "@/lib/calls";
import { plural } from "@/lib/format";
import { useCall } from "@/stores/call";
import { Button } from "@/ui";

/** A call running in the chat that this device is not in and that does not ring here. */
export function OngoingCallBanner({ doriId }: { doriId: string }) {
  const call = useCall((state) => state.ongoing[doriId]);
  const inThisChat = useCall((state) => state.active?.call.doriId === doriId);
  const ringingHere = useCall((state) => state.incoming?.doriId === doriId);
  if (!call || call.participants.length === 0 || inThisChat || ringingHere) return null;
  const count = call.participants.length;
  return (
    <div className="flex items-center gap-3 border-b border-line bg-surface px-4 py-2 text-sm" data-testid="ongoing-call">
      <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-success text-white">
        <Phone size={14} />
      </span>
      <span className="min-w-0 flex-1 truncate">
        Идёт <b>{call.kind === "video" ? "видеозвонок" : "звонок"}</b> · {count} {plural(count, "участник", "участника", "участников")}
      </span>
      <Button size="sm" onClick={() => void startCall(doriId, call.kind)}>
        Присоединиться
      </Button>
    </div>
  );
}
