import { AnimatePresence, motion } from "framer-motion";
import { WifiOff } from "lucide-react";
import { useRealtime } from "@/stores/realtime";
import { Spinner } from "@/ui";

/** Says so while the realtime connection is down or being made again. */
export function ConnectionBanner() {
  const status = useRealtime((state) => state.status);
  const shown = status !== "online" && status !== "idle";
  return (
    <AnimatePresence initial={false}>
      {shown ? (
        <motion.div
          key="banner"
          role="status"
          data-status={status}
          className="overflow-hidden"
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: "auto", opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={{ duration: 0.2 }}
        >
          <div className="mx-3 mb-2 flex items-center gap-2 rounded-control bg-surface-2 px-3 py-2 text-[13px] text-muted">
            {status === "connecting" ? (
              <>
                <Spinner size={14} label="Подключение" />
                Подключение…
              </>
            ) : (
              <>
                <WifiOff size={14} aria-hidden="true" />
                Нет соединения — сообщения уйдут позже
              </>
            )}
          </div>
        </motion.div>
      ) : null}
    </AnimatePresence>
  );
}
