import { useCallback, useEffect, useRef, useState } from "react";
import { services } from "@/lib/services";
import { startUpdateChecks, updateRequired } from "@/lib/updates";
import { useApp } from "@/stores/app";
import { useSession } from "@/stores/session";
import { animatedScreen } from "@/ui/animated-screen";
import { OnceAsked } from "@/ui/lazy-screen";
import { AppShell, AuthFlow } from "./mount-points";
import { Splash } from "./Splash";
import { ViewPresence } from "./ViewPresence";

type View = "splash" | "shell" | "auth";
const screens = { shell: AppShell, auth: AuthFlow } as const;

/** Drawn only for a build the server no longer accepts. */
const ForcedUpdate = animatedScreen(() => import("@/features/layout/AppBanners").then((module) => module.ForcedUpdate));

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
  const forced = useApp((state) => updateRequired(state.config));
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
      <OnceAsked asked={forced}>
        <ForcedUpdate />
      </OnceAsked>
      {/* The first view is already on screen (the document paints the splash), so only a change
          of view animates. */}
      <ViewPresence view={view}>
        {(shown) => (shown === "splash" ? <Splash offline={offline} onRetry={retry} /> : shown === "shell" ? <AppShell /> : <AuthFlow />)}
      </ViewPresence>
    </>
  );
}
