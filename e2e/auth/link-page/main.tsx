// The whole page as the entry starts it, plus the one thing the settings screen will do: start
// linking a Google account. Everything after that call is the page's own road.
import { createRoot } from "react-dom/client";
import { App } from "@/app/App";
import { createQueryClient } from "@/lib/query-client";
import { startGoogleSignIn } from "@/features/auth/google";
import { createServices } from "@/lib/services";
import { initPlatform } from "@/platform";

declare global {
  interface Window {
    startGoogleLink: () => Promise<void>;
  }
}

const host = await initPlatform();
const queryClient = createQueryClient();
createServices(host, queryClient);
window.startGoogleLink = () => startGoogleSignIn("link");
createRoot(document.getElementById("root")!).render(<App queryClient={queryClient} />);
