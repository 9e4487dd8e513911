import "./settings.css";
import "../support/settings-window";
import { QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { createRoot } from "react-dom/client";
import { ThemeController } from "@/app/ThemeController";
import { SettingsDialog } from "@/features/settings/Settings";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { ConfirmHost, Toaster, TooltipProvider } from "@/ui";
import { signInPage } from "../../web/page/signed-in";
import type { SettingsPage } from "../support/settings-window";

// One signed-in user's page over the browser platform and a development server, with the
// settings dialog as the application frame mounts it; never shipped.

function SessionMark() {
  const status = useSession((state) => state.status);
  return <div data-testid="session" data-status={status} />;
}

window.settingsPage = {
  async start(config) {
    const queryClient = await signInPage(config);
    createRoot(document.getElementById("root")!).render(
      <QueryClientProvider client={queryClient}>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <ThemeController />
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
