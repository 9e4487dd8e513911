import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createElement, Fragment } from "react";
import { createRoot, type Root } from "react-dom/client";
import { NetworkSection } from "@/features/settings/NetworkSection";
import { createServices } from "@/lib/services";
import { createNativePlatform } from "@/platform/native";
import { Toaster } from "@/ui";

// The settings' network section, bundled and drawn over the host's own page by the
// native suite: their DNS commands go to the host's real resolver.

declare global {
  interface Window {
    settingsProbe: {
      network(apiUrl: string): void;
    };
  }
}

let root: Root | null = null;
let host: HTMLElement | null = null;

function draw(node: ReturnType<typeof createElement>): void {
  const queryClient = new QueryClient();
  createServices(createNativePlatform(), queryClient, { apiUrl: "http://127.0.0.1:1" });
  root?.unmount();
  host?.remove();
  host = document.createElement("div");
  host.id = "settings-probe";
  host.className = "fixed inset-0 z-40 overflow-y-auto bg-bg p-6";
  document.body.append(host);
  root = createRoot(host);
  root.render(createElement(QueryClientProvider, { client: queryClient }, createElement(Fragment, null, node, createElement(Toaster))));
}

window.settingsProbe = {
  network: (apiUrl) => draw(createElement(NetworkSection, { apiUrl, key: apiUrl })),
};
