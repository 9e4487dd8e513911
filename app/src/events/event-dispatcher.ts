import type { Message, ServerEvent } from "@vexo/shared";
import {
  applyIncomingToDori,
  keys,
  patchDori,
  patchMessage,
  upsertMessage,
  upsertReceipt,
  type CachedChats,
  type CachedHistory,
} from "@/cache";
import type { DispatchDeps } from "./dispatch-deps";
import { applyToHistory } from "./history-in-flight";
import { markStaleAfterReconnect, refreshLoadedPages } from "./refresh-history";

export const READ_DEBOUNCE_MS = 250;
export const RESYNC_PAGE = 100;
const NOTIFICATION_TEXT_MAX = 160;
const NEW_MESSAGE = "Новое сообщение";

export interface EventDispatcher {
  handleEvent(event: ServerEvent): void;
  markRead(doriId: string): void;
  resync(): Promise<void>;
  onNewMessage(message: Message, meId: string): void;
  notify(message: Message): void;
}

/** Applies the server's realtime events to the caches and stores. */
export function createEventDispatcher(deps: DispatchDeps): EventDispatcher {
  const qc = deps.queryClient;
  const later = deps.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms));
  const cancel = deps.clearTimeout ?? ((h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>));
  const now = deps.now ?? (() => Date.now());
  const readTimers = new Map<string, unknown>();
  /** The ids events changed, for each re-read of loaded pages under way. */
  const rereads = new Set<Set<string>>();
  const touch = (messageId: string) => rereads.forEach((ids) => ids.add(messageId));

  const summaryOf = (doriId: string) =>
    qc.getQueryData<CachedChats>(keys.chats)?.chats.find((c) => c.id === doriId);
  const isViewing = (doriId: string) => deps.ui.activeDoriId() === doriId && deps.hasFocus();

  function markRead(doriId: string) {
    if (deps.settings().incognito) return;
    const pending = readTimers.get(doriId);
    if (pending !== undefined) cancel(pending);
    readTimers.set(
      doriId,
      later(() => {
        readTimers.delete(doriId);
        sendRead(doriId);
      }, READ_DEBOUNCE_MS),
    );
  }

  function sendRead(doriId: string) {
    const me = deps.me();
    if (me === null) return;
    const summary = summaryOf(doriId);
    const firstPage = qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pages[0];
    const target = firstPage?.items.find((m) => m.senderId !== me.id) ?? summary?.lastMessage ?? undefined;
    if (target === undefined) return;
    if (summary && summary.lastReadId !== null && summary.lastReadId >= target.id && summary.unreadCount === 0) return;
    patchDori(qc, doriId, (s) => ({ ...s, unreadCount: 0, lastReadId: target.id }));
    if (!deps.realtime.send({ type: "read", doriId, messageId: target.id })) {
      deps.api.chats.read(doriId, target.id).catch(() => undefined);
    }
  }

  function notify(message: Message) {
    const summary = summaryOf(message.doriId);
    if (summary === undefined) return;
    if (summary.mutedUntil !== null && Date.parse(summary.mutedUntil) > now()) return;
    if (isViewing(message.doriId)) return;
    const settings = deps.settings();
    if (settings.messageSound) deps.playTone("message");
    if (!settings.notifications) return;
    const text = message.kind === "text" ? (message.body ?? "") : message.kind === "media" ? "Вложение" : NEW_MESSAGE;
    const title = summary.title === "" ? "vexo chat" : summary.title;
    const body = settings.messagePreview ? [...text].slice(0, NOTIFICATION_TEXT_MAX).join("") : NEW_MESSAGE;
    void deps.showNotification(title, body).catch(() => undefined);
  }

  function onNewMessage(message: Message, meId: string) {
    if (message.senderId === meId) deps.outbox.acknowledge(message.clientMsgId);
    applyToHistory(qc, message.doriId, () => upsertMessage(qc, message));
    const viewing = isViewing(message.doriId);
    if (!applyIncomingToDori(qc, message, { meId, countAsUnread: !viewing })) {
      void qc.invalidateQueries({ queryKey: keys.chats });
    }
    if (message.senderId === null || message.senderId === meId) return;
    deps.typing.clearTyping(message.doriId, message.senderId);
    deps.realtime.send({ type: "delivered", doriId: message.doriId, messageId: message.id });
    if (viewing) markRead(message.doriId);
    else notify(message);
  }

  function handleEvent(event: ServerEvent) {
    const me = deps.me();
    if (me === null) return;
    switch (event.type) {
      case "message.new": {
        // The echo of a message this device has just had accepted brings what the outbox's
        // acknowledgement brings; applied twice, it drew the lists twice. The host often hands
        // the page the two together, before the outbox has taken the acknowledgement, so the
        // echo is asked about again once it is open.
        const echo = () => event.message.senderId === me.id && deps.outbox.reports(event.message.clientMsgId);
        if (echo()) return;
        deps.e2ee.open(event.message).then(
          (opened) => {
            if (deps.me() !== null && !echo()) onNewMessage(opened, me.id);
          },
          () => undefined,
        );
        return;
      }
      case "message.updated":
        touch(event.message.id);
        deps.e2ee.open(event.message).then(
          (opened) => {
            if (deps.me() === null) return;
            applyToHistory(qc, opened.doriId, () => upsertMessage(qc, opened));
            patchDori(qc, opened.doriId, (s) => (s.lastMessage?.id === opened.id ? { ...s, lastMessage: opened } : s));
          },
          () => undefined,
        );
        return;
      case "message.deleted": {
        touch(event.messageId);
        const patch = { deletedAt: new Date(now()).toISOString(), body: null, attachments: [], reactions: [] };
        applyToHistory(qc, event.doriId, () => patchMessage(qc, event.doriId, event.messageId, patch));
        patchDori(qc, event.doriId, (s) =>
          s.lastMessage?.id === event.messageId ? { ...s, lastMessage: { ...s.lastMessage, ...patch } } : s,
        );
        return;
      }
      case "reaction.updated":
        touch(event.messageId);
        applyToHistory(qc, event.doriId, () => patchMessage(qc, event.doriId, event.messageId, { reactions: event.reactions }));
        return;
      case "receipt": {
        const { doriId, userId, lastDeliveredId, lastReadId } = event;
        upsertReceipt(qc, doriId, { userId, lastDeliveredId, lastReadId });
        if (userId === me.id && lastReadId !== null) {
          patchDori(qc, doriId, (s) => ({
            ...s,
            lastReadId,
            unreadCount: s.lastMessage !== null && s.lastMessage.id <= lastReadId ? 0 : s.unreadCount,
          }));
        }
        return;
      }
      case "typing":
        deps.typing.setTyping(event.doriId, event.userId);
        return;
      case "presence":
        deps.typing.setPresence([{ userId: event.userId, online: event.online, lastSeenAt: event.lastSeenAt }]);
        return;
      case "dori.updated":
        void qc.invalidateQueries({ queryKey: keys.chats });
        void qc.invalidateQueries({ queryKey: keys.dori(event.doriId) });
        return;
      case "dori.removed":
        qc.setQueryData<CachedChats>(keys.chats, (list) =>
          list === undefined ? list : { ...list, chats: list.chats.filter((c) => c.id !== event.doriId) },
        );
        qc.removeQueries({ queryKey: keys.dori(event.doriId), exact: true });
        if (deps.ui.activeDoriId() === event.doriId) deps.ui.closeDori();
        return;
      case "session.revoked":
        void deps.signOutLocally("session_revoked").catch(() => undefined);
        return;
      case "app.config":
        deps.applyAppConfig(event.config);
        return;
      case "call.ring":
      case "call.updated":
      case "call.declined":
      case "call.ended":
        deps.handleCallEvent(event);
        return;
      case "auth.ok":
      case "pong":
      case "ack":
      case "error":
        return;
    }
  }

  async function resync() {
    void qc.invalidateQueries({ queryKey: keys.chats });
    const doriId = deps.ui.activeDoriId();
    markStaleAfterReconnect(deps, doriId);
    if (doriId === null) return;
    const touched = new Set<string>();
    rereads.add(touched);
    try {
      await readForward(doriId);
      await refreshLoadedPages(deps, doriId, touched);
    } finally {
      rereads.delete(touched);
    }
  }

  async function readForward(doriId: string) {
    let cursor = qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pages[0]?.items[0]?.id ?? null;
    while (cursor !== null) {
      let opened: Message[];
      let next: string | null;
      try {
        const page = await deps.api.chats.history(doriId, { after: cursor, limit: RESYNC_PAGE });
        if (page === undefined) return;
        opened = await deps.e2ee.openAll(page.items);
        next = page.nextCursor;
      } catch {
        return;
      }
      for (const m of opened) upsertMessage(qc, m);
      cursor = next;
    }
  }

  return { handleEvent, markRead, resync, onNewMessage, notify };
}
