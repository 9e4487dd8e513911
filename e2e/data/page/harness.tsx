import "../support/data-window";
import { QueryClientProvider } from "@tanstack/react-query";
import { useEffect } from "react";
import { createRoot } from "react-dom/client";
import type { DataPageConfig } from "../support/data-window";
import { createQueryClient } from "@/lib/query-client";
import { useChats, useMessages, usePresence } from "@/hooks/data";
import { isMuted, updateMyDori } from "@/lib/dori-actions";
import { formatDayLabel, formatDoriTime, formatLastSeen } from "@/lib/format";
import { createServices, services } from "@/lib/services";
import { REFRESH_KEY } from "@/lib/session";
import { createWebPlatform } from "@/platform/web";
import { useUi } from "@/stores/ui";
import { Toaster } from "@/ui/Toaster";

// The composition root booted in the browser over the browser platform, and the smallest views
// that read through the data hooks and the view store: a chat list with pin buttons and the open
// chat's history.

function ChatList() {
  const chats = useChats();
  const active = useUi((s) => s.activeDoriId);
  if (!chats.data) return <p data-testid="chats-loading">…</p>;
  return (
    <ul data-testid="chats">
      {chats.data.map((chat) => (
        <li key={chat.id} data-chat-id={chat.id} data-pinned={chat.pinnedAt !== null} data-active={chat.id === active}>
          <span data-part="title">{chat.title}</span>
          <span data-part="time">{formatDoriTime(chat.lastMessageAt ?? chat.createdAt)}</span>
          <span data-part="unread">{chat.unreadCount}</span>
          <span data-part="muted">{String(isMuted(chat))}</span>
          <button type="button" data-action="pin" onClick={() => void updateMyDori(chat, { pinned: chat.pinnedAt === null })}>
            pin
          </button>
          <button type="button" data-action="open" onClick={() => useUi.getState().openDori(chat.id)}>
            open
          </button>
        </li>
      ))}
    </ul>
  );
}

function Conversation({ doriId }: { doriId: string }) {
  const history = useMessages(doriId);
  useEffect(() => services().markRead(doriId), [doriId]);
  const items = history.data?.pages.flatMap((page) => page.items) ?? [];
  return (
    <ol data-testid="history" data-more={String(history.hasNextPage)}>
      {items.map((m) => (
        <li key={m.id} id={`msg-${m.id}`}>
          {m.body}
        </li>
      ))}
      <button type="button" data-action="older" onClick={() => void history.fetchNextPage()}>
        older
      </button>
    </ol>
  );
}

function Peer({ userId }: { userId: string }) {
  const presence = usePresence(userId);
  return <span data-presence={userId}>{presence ? formatLastSeen(presence.lastSeenAt) : ""}</span>;
}

function Probe() {
  const active = useUi((s) => s.activeDoriId);
  const chats = useChats();
  const peers = [...new Set((chats.data ?? []).flatMap((c) => (c.peer ? [c.peer.id] : [])))];
  return (
    <>
      <ChatList />
      {peers.map((id) => (
        <Peer key={id} userId={id} />
      ))}
      {active ? <Conversation doriId={active} /> : null}
      <Toaster />
    </>
  );
}

window.dataPage = {
  async start(config: DataPageConfig) {
    const platform = createWebPlatform();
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
        <Probe />
      </QueryClientProvider>,
    );
  },
  times: (list, now) => list.map((iso) => [formatDoriTime(iso, now), formatDayLabel(iso, now), formatLastSeen(iso, now)]),
  activeDoriId: () => useUi.getState().activeDoriId,
};
window.dataReady = true;
