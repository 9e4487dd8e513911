import { AnimatePresence } from "framer-motion";
import { useCallback, useEffect, useRef, useState } from "react";
import { ForcedUpdate } from "@/features/layout/AppBanners";
import { services } from "@/lib/services";
import { startUpdateChecks } from "@/lib/updates";
import { useSession } from "@/stores/session";
import { AppShell, AuthFlow } from "./mount-points";
import { RootView } from "./RootView";
import { Splash } from "./Splash";

type View = "splash" | "shell" | "auth";
const screens = { shell: AppShell, auth: AuthFlow } as const;

/**
 * The view to show: the wanted one once its chunk has loaded, the one on screen until then, so
 * that a start goes from the splash straight to a painted screen and never to an empty one.
 */
function useLoadedView(wanted: View): View {
  const [loaded, setLoaded] = useState<ReadonlySet<View>>(() => new Set(["splash"]));
  const shown = useRef<View>("splash");
  useEffect(() => {
    if (wanted === "splash" || loaded.has(wanted)) return;
    // A chunk that fails to load is shown anyway: its boundary then says what went wrong.
    const settle = () => setLoaded((previous) => new Set(previous).add(wanted));
    screens[wanted].preload().then(settle, settle);
  }, [wanted, loaded]);
  if (loaded.has(wanted)) shown.current = wanted;
  return shown.current;
}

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

  const view = useLoadedView(status === "booting" ? "splash" : status === "ready" ? "shell" : "auth");
  return (
    <>
      <ForcedUpdate />
      {/* The first view is already on screen (the document paints the splash), so only a change
          of view animates. */}
      <AnimatePresence mode="wait" initial={false}>
        <RootView key={view}>
          {view === "splash" ? <Splash offline={offline} onRetry={retry} /> : view === "shell" ? <AppShell /> : <AuthFlow />}
        </RootView>
      </AnimatePresence>
    </>
  );
}
