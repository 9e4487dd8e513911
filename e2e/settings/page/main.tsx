import "./settings.css";
import "../support/settings-window";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { createRoot } from "react-dom/client";
import { LocalDb } from "@/db";
import { SettingsDialog } from "@/features/settings/Settings";
import { mediaSrc, pageAvatarServices, uploadAvatar } from "@/lib/media";
import { createServices } from "@/lib/services";
import { createWebPlatform } from "@/platform/web";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { ConfirmHost, provideAvatarServices, Toaster, TooltipProvider } from "@/ui";
import type { SettingsPage } from "../support/settings-window";
import { ThemeDouble } from "./theme-double";

// One signed-in user's page over the browser platform and a development server, with the
// settings dialog as the application frame mounts it; never shipped.

function SessionMark() {
  const status = useSession((state) => state.status);
  return <div data-testid="session" data-status={status} />;
}

window.settingsPage = {
  async start(config) {
    const queryClient = new QueryClient();
    const built = createServices(createWebPlatform(), queryClient, {
      apiUrl: config.apiUrl,
      wsUrl: config.wsUrl,
      db: new LocalDb(config.dbName),
      deviceId: () => config.deviceId,
    });
    provideAvatarServices(pageAvatarServices({ mediaSrc, uploadAvatar }));
    await built.completeSignIn({ tokens: config.tokens, user: config.me, isNewUser: false, needsOnboarding: false });
    createRoot(document.getElementById("root")!).render(
      <QueryClientProvider client={queryClient}>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <ThemeDouble />
            <SessionMark />
            <SettingsDialog />
            <Toaster />
            <ConfirmHost />
          </TooltipProvider>
        </MotionConfig>
      </QueryClientProvider>,
    );
    await document.fonts.ready;
  },
  open: (section) => useUi.getState().openSettings(section),
  settings: () => JSON.parse(JSON.stringify(useSettings.getState())),
} satisfies SettingsPage;
window.settingsReady = true;
