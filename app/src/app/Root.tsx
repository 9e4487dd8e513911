import { AnimatePresence, motion } from "framer-motion";
import { useCallback, useEffect, useRef, useState } from "react";
import { ForcedUpdate } from "@/features/layout/AppBanners";
import { services } from "@/lib/services";
import { startUpdateChecks } from "@/lib/updates";
import { useSession } from "@/stores/session";
import { AppShell, AuthFlow } from "./mount-points";
import { Splash } from "./Splash";

export function Root() {
  const status = useSession((state) => state.status);
  const [offline, setOffline] = useState(false);
  const began = useRef(false);

  const boot = useCallback(() => {
    services()
      .bootstrap()
      .catch(() => setOffline(true));
  }, []);

  useEffect(() => {
    if (began.current) return;
    began.current = true;
    boot();
    startUpdateChecks();
    const { platform, api } = services();
    if (platform.kind === "web") {
      void api.app.visit("app").catch(() => {});
    }
  }, [boot]);

  const retry = () => {
    setOffline(false);
    boot();
  };

  const view = status === "booting" ? "splash" : status === "ready" ? "shell" : "auth";
  return (
    <>
      <ForcedUpdate />
      <AnimatePresence mode="wait">
        <motion.div
          key={view}
          className="h-full"
          initial={{ opacity: 0, scale: 0.99 }}
          animate={{ opacity: 1, scale: 1 }}
          exit={{ opacity: 0, scale: 1.01 }}
          transition={{ duration: 0.22 }}
        >
          {view === "splash" ? <Splash offline={offline} onRetry={retry} /> : view === "shell" ? <AppShell /> : <AuthFlow />}
        </motion.div>
      </AnimatePresence>
    </>
  );
}
