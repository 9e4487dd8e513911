import { AnimatePresence } from "framer-motion";
import { useCall } from "@/stores/call";
import { useCallChat } from "./chat-data";
import { FullCall } from "./FullCall";
import { MiniCall } from "./MiniCall";

/** The active call, full or minimized; nothing without one. */
export function CallScreen() {
  const active = useCall((state) => state.active);
  const chat = useCallChat(active?.call.doriId ?? null);
  return (
    <AnimatePresence>
      {active ? (
        active.minimized ? (
          <MiniCall key="mini" active={active} chat={chat} />
        ) : (
          <FullCall key="full" active={active} chat={chat} />
        )
      ) : null}
    </AnimatePresence>
  );
}
