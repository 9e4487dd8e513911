import type { DoriDetails, DoriSummary, Message, Receipt } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { unpackedFor } from "./history-release";
import { keys, type CachedChats, type CachedHistory, type CachedReceipts } from "./keys";
import { sortChats } from "./sort-chats";

// Message ids grow with time as texts; they are compared as texts, never parsed.

/** Replaces the message wherever its history holds it, or puts a new one into the newest page. */
export function upsertMessage(client: QueryClient, message: Message): void {
  client.setQueryData<CachedHistory>(keys.messages(message.doriId), (history) => {
    if (history === undefined) return history;
    let replaced = false;
    // A released page that holds the message takes it back with its messages in place.
    const pages = history.pages.map((held) => unpackedFor(held, message.id)).map((page) => ({
      ...page,
      items: page.items.map((item) => {
        if (item.id !== message.id) return item;
        replaced = true;
        return message;
      }),
    }));
    const first = pages[0];
    if (replaced || first === undefined) return { ...history, pages };
    // A message older than the newest page belongs to a page not loaded yet: putting it here
    // would show it out of place, and twice once that page arrives with it.
    const oldest = first.items[first.items.length - 1];
    if (oldest !== undefined && first.nextCursor !== null && message.id < oldest.id) return history;
    const items = [...first.items, message].sort((a, b) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
    return { ...history, pages: [{ ...first, items }, ...pages.slice(1)] };
  });
}

/** Lays the fields over that message in every page holding it. */
export function patchMessage(client: QueryClient, doriId: string, messageId: string, patch: Partial<Message>): void {
  client.setQueryData<CachedHistory>(keys.messages(doriId), (history) => {
    if (history === undefined) return history;
    return {
      ...history,
      pages: history.pages.map((held) => {
        const page = unpackedFor(held, messageId);
        return { ...page, items: page.items.map((item) => (item.id === messageId ? { ...item, ...patch } : item)) };
      }),
    };
  });
}

/** Applies the change to the chat's summary in the list and to its details; true when listed. */
export function patchDori(
  client: QueryClient,
  doriId: string,
  change: (summary: DoriSummary) => DoriSummary,
): boolean {
  let found = false;
  client.setQueryData<CachedChats>(keys.chats, (list) => {
    if (list === undefined) return list;
    const chats = list.chats.map((chat) => {
      if (chat.id !== doriId) return chat;
      found = true;
      return change(chat);
    });
    return { ...list, chats: sortChats(chats) };
  });
  client.setQueryData<DoriDetails>(keys.dori(doriId), (details) =>
    details === undefined ? details : { ...details, ...change(details) },
  );
  return found;
}

export interface IncomingOptions {
  meId: string;
  countAsUnread: boolean;
}

/** Updates the chat's summary for a new or changed message. */
export function applyIncomingToDori(client: QueryClient, message: Message, options: IncomingOptions): boolean {
  return patchDori(client, message.doriId, (summary) => {
    const newer = summary.lastMessage === null || message.id >= summary.lastMessage.id;
    const fromOther = message.senderId !== options.meId && message.kind !== "system";
    return {
      ...summary,
      lastMessage: newer ? message : summary.lastMessage,
      lastMessageAt: newer ? message.createdAt : summary.lastMessageAt,
      unreadCount: summary.unreadCount + (fromOther && options.countAsUnread ? 1 : 0),
      lastReadId: !fromOther && newer ? message.id : summary.lastReadId,
    };
  });
}

/** That user's receipt replaces the earlier one and moves to the end. */
export function upsertReceipt(client: QueryClient, doriId: string, receipt: Receipt): void {
  client.setQueryData<CachedReceipts>(keys.receipts(doriId), (cached) =>
    cached === undefined
      ? cached
      : { ...cached, receipts: [...cached.receipts.filter((r) => r.userId !== receipt.userId), receipt] },
  );
}

export type MessageStatus = "sent" | "delivered" | "read";

/** How far an own message got among the other members. */
export function messageStatus(message: Message, receipts: readonly Receipt[] | undefined, meId: string): MessageStatus {
  return messageStatusOf(receipts, meId)(message);
}

/**
 * `messageStatus` over one set of receipts, for many messages: a message is read (delivered) when
 * some other member's last read (delivered) id is at least its own, that is, when the furthest one is.
 */
export function messageStatusOf(receipts: readonly Receipt[] | undefined, meId: string): (message: Message) => MessageStatus {
  let read: string | null = null;
  let delivered: string | null = null;
  for (const r of receipts ?? []) {
    if (r.userId === meId) continue;
    if (r.lastReadId !== null && (read === null || r.lastReadId > read)) read = r.lastReadId;
    if (r.lastDeliveredId !== null && (delivered === null || r.lastDeliveredId > delivered)) delivered = r.lastDeliveredId;
  }
  return (message) => {
    if (read !== null && read >= message.id) return "read";
    if (delivered !== null && delivered >= message.id) return "delivered";
    return "sent";
  };
}
