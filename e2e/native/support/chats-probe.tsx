import type { DoriPreview } from "@vexo/shared";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createRoot } from "react-dom/client";
import { DeepLinks } from "@/app/DeepLinks";
import { DoriPreviewView } from "@/features/channels/DoriPreview";
import { createServices } from "@/lib/services";
import { createNativePlatform } from "@/platform/native";
import type { HttpRequest, HttpResponse } from "@/platform";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { TooltipProvider } from "@/ui";

// The page's own deep-link routing and join preview, bundled and run inside the host's page by
// the native suite: links come from the shell through the native platform. The server's answers
// are handed in, since a successful net_fetch still ends the host at the time of writing.

const answers = new Map<string, unknown>();
const errors: string[] = [];
window.addEventListener("error", (event) => errors.push(String(event.message)));
const consoleError = console.error.bind(console);
console.error = (...args: unknown[]) => {
  errors.push(args.map(String).join(" "));
  consoleError(...args);
};
const asked: string[] = [];

async function handedHttp(request: HttpRequest): Promise<HttpResponse> {
  const path = new URL(request.url).pathname;
  asked.push(`${request.method} ${path}`);
  const body = answers.get(`${request.method} ${path}`);
  if (body === undefined) {
    return { status: 404, headers: { "content-type": "application/json" }, body: JSON.stringify({ error: { code: "not_found", message: "nothing handed in" } }) };
  }
  return { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify(body) };
}

function Pane() {
  const preview = useUi((state) => state.preview);
  if (preview === null) return null;
  return <DoriPreviewView key={`${preview.kind}:${preview.value}`} preview={preview} />;
}

declare global {
  interface Window {
    chatsProbe: {
      start(previews: Record<string, DoriPreview>): void;
      signIn(): void;
      preview(): unknown;
      asked(): string[];
      errors(): string[];
    };
  }
}

window.chatsProbe = {
  start(previews) {
    for (const [path, record] of Object.entries(previews)) answers.set(`GET ${path}`, record);
    const platform = { ...createNativePlatform(), http: handedHttp };
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    createServices(platform, queryClient, { apiUrl: "http://127.0.0.1:9" });
    useSession.setState({ status: "signedOut" });
    const host = document.createElement("div");
    host.id = "chats-probe";
    host.style.cssText = "position:fixed;inset:0;z-index:100;background:var(--bg)";
    document.body.append(host);
    createRoot(host).render(
      <QueryClientProvider client={queryClient}>
        <TooltipProvider>
          <DeepLinks />
          <Pane />
        </TooltipProvider>
      </QueryClientProvider>,
    );
  },
  signIn: () => useSession.setState({ status: "ready" }),
  preview: () => useUi.getState().preview,
  asked: () => [...asked],
  errors: () => [...errors],
};
