import type { DoriDetails, DoriSummary, Message, Receipt } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { PAGE_SIZE_DEFAULT } from "@vexo/shared/constants";
import { unpackedFor } from "./history-release";
import { keys, type CachedChats, type CachedHistory, type CachedReceipts, type HistoryPage } from "./keys";
import { sortChats } from "./sort-chats";

// Message ids grow with time as texts; they are compared as texts, never parsed.

/**
 * The most messages the newest page holds. Messages that arrive while a chat is open all go into
 * its newest page; past this many, the older part of it becomes a page of its own, so that a chat
 * kept open all day is laid out in pages like one read from the server, and the list can let the
 * pages far from the view go and read them back by their cursor. Three server pages: the part
 * cut off then lies two pages above the newest message, beyond what the list draws around a
 * reader at the bottom, so it need not be drawn at all (MessageList).
 */
export const NEWEST_PAGE_MAX = 3 * PAGE_SIZE_DEFAULT;

const newestFirst = (a: Message, b: Message) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);

/**
 * A page with `change` applied to every item of that id; the page itself when it holds none. A
 * released page that holds the message takes its messages back first, so the change is kept.
 */
function changeItem(held: HistoryPage, id: string, change: (item: Message) => Message): HistoryPage {
  const page = unpackedFor(held, id);
  if (!page.items.some((item) => item.id === id)) return held;
  return { ...page, items: page.items.map((item) => (item.id === id ? change(item) : item)) };
}

/**
 * The newest page, once it holds more than `NEWEST_PAGE_MAX`, with its oldest `PAGE_SIZE_DEFAULT`
 * messages cut off into the next page: the page the server would answer for the cursor of the
 * last message kept (its id, the next `before`), so every page but the newest holds one server
 * page and is read back, and re-read after a reconnect, as one.
 */
function splitNewest(history: CachedHistory, first: HistoryPage): CachedHistory {
  const rest = history.pages.slice(1);
  if (first.items.length <= NEWEST_PAGE_MAX) return { ...history, pages: [first, ...rest] };
  const kept = first.items.slice(0, -PAGE_SIZE_DEFAULT);
  const cursor = kept[kept.length - 1]!.id;
  return {
    pages: [{ items: kept, nextCursor: cursor }, { items: first.items.slice(-PAGE_SIZE_DEFAULT), nextCursor: first.nextCursor }, ...rest],
    pageParams: [history.pageParams[0] ?? null, cursor, ...history.pageParams.slice(1)],
  };
}

/** Replaces the message wherever its history holds it, or puts a new one into the newest page. */
export function upsertMessage(client: QueryClient, message: Message): void {
  client.setQueryData<CachedHistory>(keys.messages(message.doriId), (history) => {
    if (history === undefined) return history;
    // Only the pages holding the message are new objects: the list draws a page again only when
    // it changed, so a new message costs its own page and not the whole history.
    let replaced = false;
    const pages = history.pages.map((page) => {
      const next = changeItem(page, message.id, () => message);
      if (next !== page) replaced = true;
      return next;
    });
    const first = pages[0];
    if (replaced || first === undefined) return replaced ? { ...history, pages } : history;
    // A message older than the newest page belongs to a page not loaded yet: putting it here
    // would show it out of place, and twice once that page arrives with it.
    const oldest = first.items[first.items.length - 1];
    if (oldest !== undefined && first.nextCursor !== null && message.id < oldest.id) return history;
    const items = [...first.items, message].sort(newestFirst);
    return splitNewest(history, { ...first, items });
  });
}

/** Lays the fields over that message in every page holding it. */
export function patchMessage(client: QueryClient, doriId: string, messageId: string, patch: Partial<Message>): void {
  client.setQueryData<CachedHistory>(keys.messages(doriId), (history) => {
    if (history === undefined) return history;
    const pages = history.pages.map((page) => changeItem(page, messageId, (item) => ({ ...item, ...patch })));
    return pages.every((page, i) => page === history.pages[i]) ? history : { ...history, pages };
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
