import "./styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { createQueryClient } from "./app/query-client";
import { createServices } from "./lib/services";
import { initPlatform } from "./platform";

async function main(): Promise<void> {
  const host = await initPlatform();
  const root = document.documentElement;
  root.setAttribute("data-platform", host.os);
  if (host.vibrancy) root.setAttribute("data-vibrancy", "true");
  const queryClient = createQueryClient();
  createServices(host, queryClient);
  const element = document.getElementById("root");
  if (element) {
    createRoot(element).render(
      <StrictMode>
        <App queryClient={queryClient} />
      </StrictMode>,
    );
  }
}

void main();
