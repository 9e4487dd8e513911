import "./chats.css";
import "../support/chats-window";
import type { CachedChats } from "@/cache";
import { keys } from "@/cache";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { useEffect } from "react";
import { createRoot } from "react-dom/client";
import { DeepLinks } from "@/app/DeepLinks";
import { LocalDb } from "@/db";
import { DoriPreviewView } from "@/features/channels/DoriPreview";
import { NewDoriDialog } from "@/features/chats/NewDoriDialog";
import { Sidebar } from "@/features/chats/Sidebar";
import { mediaSrc, pageAvatarServices, uploadAvatar } from "@/lib/media";
import { createServices } from "@/lib/services";
import { createWebPlatform } from "@/platform/web";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { provideAvatarServices, Toaster, TooltipProvider } from "@/ui";

// One signed-in user's page over the browser platform and a development server: the chat list
// beside a main pane that shows the join preview or names the open chat, as the application
// frame lays them out; never shipped.

const listedWhenOpened: Record<string, boolean> = {};

function MainPane({ queryClient }: { queryClient: QueryClient }) {
  const preview = useUi((state) => state.preview);
  const doriId = useUi((state) => state.activeDoriId);
  useEffect(() => {
    if (doriId === null) return;
    const chats = queryClient.getQueryData<CachedChats>(keys.chats)?.chats ?? [];
    listedWhenOpened[doriId] = chats.some((chat) => chat.id === doriId);
  }, [doriId, queryClient]);
  if (preview !== null) return <DoriPreviewView key={`${preview.kind}:${preview.value}`} preview={preview} />;
  return (
    <div className="flex h-full items-center justify-center text-muted" data-testid="open-chat" data-chat-id={doriId ?? ""}>
      {doriId ?? "Выберите чат"}
    </div>
  );
}

function Frame({ queryClient }: { queryClient: QueryClient }) {
  const ready = useSession((state) => state.status === "ready");
  // The frame expires typing marks every second, as the application frame does.
  useEffect(() => {
    const timer = setInterval(() => useRealtime.getState().pruneTyping(), 1000);
    return () => clearInterval(timer);
  }, []);
  if (!ready) return null;
  return (
    <div className="flex h-full">
      <Sidebar collapsible className="w-[340px] shrink-0" />
      <main className="min-w-0 flex-1">
        <MainPane queryClient={queryClient} />
      </main>
      <NewDoriDialog />
    </div>
  );
}

window.chatsPage = {
  async start(config) {
    const queryClient = new QueryClient({ defaultOptions: { queries: { staleTime: 30_000, refetchOnWindowFocus: false } } });
    const built = createServices(createWebPlatform(), queryClient, {
      apiUrl: config.apiUrl,
      wsUrl: config.wsUrl,
      db: new LocalDb(config.dbName),
      deviceId: () => config.deviceId,
    });
    provideAvatarServices(pageAvatarServices({ mediaSrc, uploadAvatar }));
    createRoot(document.getElementById("root")!).render(
      <QueryClientProvider client={queryClient}>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <DeepLinks />
            <Frame queryClient={queryClient} />
            <Toaster />
          </TooltipProvider>
        </MotionConfig>
      </QueryClientProvider>,
    );
    await built.completeSignIn({ tokens: config.tokens, user: config.me, isNewUser: false, needsOnboarding: false });
    await document.fonts.ready;
  },
  ui: () => {
    const { activeDoriId, preview, search } = useUi.getState();
    return { activeDoriId, preview, search };
  },
  openPreview: (preview) => useUi.getState().openPreview(preview),
  realtime: () => useRealtime.getState().status,
  listedWhenOpened: () => ({ ...listedWhenOpened }),
};
window.chatsReady = true;
