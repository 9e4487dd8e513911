import { notifyManager } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { createQueryClient } from "./lib/query-client";
import { notifyTogether } from "./lib/notify-together";
import { mediaSrc, pageAvatarServices, uploadAvatar } from "./lib/media";
import { createServices } from "./lib/services";
import { initPlatform } from "./platform";
import { provideAvatarServices } from "./ui/avatarServices";

/** The page itself: chooses the platform, builds the services and renders the root. */
export async function main(): Promise<void> {
  const host = await initPlatform();
  const root = document.documentElement;
  root.setAttribute("data-platform", host.os);
  if (host.vibrancy) root.setAttribute("data-vibrancy", "true");
  notifyManager.setScheduler(notifyTogether());
  const queryClient = createQueryClient();
  createServices(host, queryClient);
  provideAvatarServices(pageAvatarServices({ mediaSrc, uploadAvatar }));
  const element = document.getElementById("root");
  if (element) {
    createRoot(element).render(
      <StrictMode>
        <App queryClient={queryClient} />
      </StrictMode>,
    );
  }
}

