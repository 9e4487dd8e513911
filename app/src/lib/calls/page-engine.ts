import type { DoriDetails } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { keys, type CachedChats } from "@/cache";
import type { Api } from "@/lib/api";
import { playTone } from "@/lib/tones";
import type { Platform } from "@/platform";
import { useSettings } from "@/stores/settings";
import { toast } from "@/ui/toast";
import { createCallEngine, type CallChat, type CallEngine } from "./engine";
import { mediaSupported } from "./support";

export interface PageCallDeps {
  api: Api;
  platform: Platform;
  queryClient: QueryClient;
  meId: () => string | null;
}

/** What the page knows of a chat without asking the server: its list entry or its details. */
export function cachedChat(queryClient: QueryClient, doriId: string): CallChat | undefined {
  const summary = queryClient.getQueryData<CachedChats>(keys.chats)?.chats.find((chat) => chat.id === doriId);
  return summary ?? queryClient.getQueryData<DoriDetails>(keys.dori(doriId));
}

/** The engine over the page's own services, media library and settings. */
export function createPageCallEngine({ api, platform, queryClient, meId }: PageCallDeps): CallEngine {
  return createCallEngine({
    api: api.calls,
    me: meId,
    chat: (doriId) => cachedChat(queryClient, doriId),
    settings: () => useSettings.getState(),
    playTone,
    toast,
    notify: (title, body) => void platform.notifications.show(title, body).catch(() => {}),
    hasFocus: () => typeof document !== "undefined" && document.hasFocus(),
    media: () => import("./livekit").then((module) => module.livekit),
    mediaSupported,
  });
}
