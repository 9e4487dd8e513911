import "@/styles/index.css";
import "../support/conversation-window";
import { QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { createRoot } from "react-dom/client";
import type { ConversationPageConfig } from "../support/conversation-window";
import { keys, type CachedHistory } from "@/cache";
import { createQueryClient } from "@/lib/query-client";
import { Conversation, NoDoriSelected } from "@/features/conversation";
import { createServices, services } from "@/lib/services";
import { REFRESH_KEY } from "@/lib/session";
import { initPlatform } from "@/platform";
import { createWebPlatform } from "@/platform/web";
import { useOutbox } from "@/stores/outbox";
import { useRealtime } from "@/stores/realtime";
import { useUi } from "@/stores/ui";
import { Toaster } from "@/ui/Toaster";
import { TooltipProvider } from "@/ui/Tooltip";
import { useToasts } from "@/ui/toast";

// The composition root booted in the browser over the browser platform, showing the open chat's
// conversation in the main pane as the application frame mounts it.

function Shell() {
  const active = useUi((s) => s.activeDoriId);
  return (
    // The style sheet is built from the app's own sources, so this page's frame sizes itself inline.
    <div data-testid="shell" className="flex" style={{ height: "100vh" }}>
      {active ? <Conversation key={active} doriId={active} /> : <NoDoriSelected />}
    </div>
  );
}

const watched = new Map<string, WeakRef<object>>();

window.conversationPage = {
  async start(config: ConversationPageConfig) {
    const platform = await initPlatform(createWebPlatform());
    await platform.secureStore.set(REFRESH_KEY, config.refreshToken);
    const queryClient = createQueryClient();
    createServices(platform, queryClient, {
      apiUrl: config.apiUrl,
      wsUrl: config.wsUrl,
      binding: { read: () => config.apiUrl, write: () => {}, remove: () => {} },
    });
    await services().bootstrap();
    createRoot(document.getElementById("root")!).render(
      <QueryClientProvider client={queryClient}>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <Shell />
            <Toaster />
          </TooltipProvider>
        </MotionConfig>
      </QueryClientProvider>,
    );
  },
  open: (doriId) => useUi.getState().openDori(doriId),
  activeDoriId: () => useUi.getState().activeDoriId,
  jumpTo: (doriId, messageId) => useUi.getState().jumpTo(doriId, messageId),
  pendingJump: () => useUi.getState().jump,
  send: async (doriId, text) => (await services().outbox.enqueue(doriId, text)).clientMsgId,
  outbox: () => useOutbox.getState().items.map(({ clientMsgId, status }) => ({ clientMsgId, status })),
  realtime: () => useRealtime.getState().status,
  toasts: () => useToasts.getState().toasts.map((t) => t.message),
  watchMessages: (doriId) => {
    const history = services().queryClient.getQueryData<CachedHistory>(keys.messages(doriId));
    for (const message of (history?.pages ?? []).flatMap((page) => page.items)) {
      if (!watched.has(message.id)) watched.set(message.id, new WeakRef(message));
    }
    return watched.size;
  },
  heldOfReleased: (doriId) => {
    const history = services().queryClient.getQueryData<CachedHistory>(keys.messages(doriId));
    const ranges = (history?.pages ?? []).flatMap((page) => (page.released ? [page.released] : []));
    const inside = (id: string) => ranges.some((r) => id < r.newest.id && id > r.oldest.id);
    return { released: ranges.length, held: [...watched].filter(([id, ref]) => inside(id) && ref.deref() !== undefined).map(([id]) => id) };
  },
};
window.conversationReady = true;
