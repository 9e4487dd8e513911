import { Phone, Video } from "lucide-react";
import { mediaSupported, startCall } from "@/lib/calls";
import { useCall } from "@/stores/call";
import { IconButton } from "@/ui";

export interface CallButtonsProps {
  doriId: string;
  disabled?: boolean;
}

/**
 * The audio and video call buttons of a chat's header, shown while the server offers calls and
 * the device can make them.
 */
export function CallButtons({ doriId, disabled = false }: CallButtonsProps) {
  const enabled = useCall((state) => state.enabled);
  const inThisChat = useCall((state) => state.active?.call.doriId === doriId);
  if (!enabled || !mediaSupported()) return null;
  const off = disabled || inThisChat;
  return (
    <>
      <IconButton label="Аудиозвонок" disabled={off} onClick={() => void startCall(doriId, "audio")}>
        <Phone size={20} />
      </IconButton>
      <IconButton label="Видеозвонок" disabled={off} onClick={() => void startCall(doriId, "video")}>
        <Video size={20} />
      </IconButton>
    </>
  );
}
