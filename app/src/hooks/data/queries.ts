import { PAGE_SIZE_DEFAULT } from "@vexo/shared/constants";
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import { isChats, isHistory, keys, shareChats, shareHistory, sharing, type CachedChats, type CachedReceipts, type HistoryPage } from "@/cache";
import type { Api } from "@/lib/api";
import { openEach, openOrBlank, type MessageOpener } from "@/lib/open-message";

// The queries behind the data hooks, apart from React so that the caches can be filled and read
// the same way outside components.

export interface DataDeps {
  api: { chats: Pick<Api["chats"], "list" | "get" | "history" | "receipts"> };
  e2ee: MessageOpener;
}

export const HISTORY_PAGE_SIZE = PAGE_SIZE_DEFAULT;

export function answered<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`the server answered ${what} with nothing`);
  return value;
}

/** The chat list in the server's order, every last message opened. */
export function chatsQuery(deps: DataDeps) {
  return queryOptions({
    queryKey: keys.chats,
    queryFn: async (): Promise<CachedChats> => {
      const { chats } = answered(await deps.api.chats.list(), "the chat list");
      const opened = await Promise.all(
        chats.map(async (chat) =>
          chat.lastMessage === null ? chat : { ...chat, lastMessage: await openOrBlank(deps.e2ee, chat.lastMessage) },
        ),
      );
      return { chats: opened };
    },
    structuralSharing: sharing(isChats, shareChats),
  });
}

export function doriDetailsQuery(deps: DataDeps, doriId: string | null) {
  return queryOptions({
    queryKey: keys.dori(doriId ?? "none"),
    queryFn: async () => answered(await deps.api.chats.get(doriId!), "the chat"),
    enabled: doriId !== null,
  });
}

/** A chat's history, newest page first, each page 50 messages older than the one before. */
export function messagesQuery(deps: DataDeps, doriId: string) {
  return infiniteQueryOptions({
    queryKey: keys.messages(doriId),
    initialPageParam: null as string | null,
    queryFn: async ({ pageParam }): Promise<HistoryPage> => {
      const page = answered(
        await deps.api.chats.history(doriId, {
          limit: HISTORY_PAGE_SIZE,
          ...(pageParam === null ? {} : { before: pageParam }),
        }),
        "the history",
      );
      return { items: await openEach(deps.e2ee, page.items), nextCursor: page.nextCursor };
    },
    getNextPageParam: (last: HistoryPage) => last.nextCursor,
    // Realtime events and the catch-up keep it current; age alone never calls for a refetch.
    staleTime: Infinity,
    structuralSharing: sharing(isHistory, shareHistory),
  });
}

export function receiptsQuery(deps: DataDeps, doriId: string) {
  return queryOptions({
    queryKey: keys.receipts(doriId),
    queryFn: async (): Promise<CachedReceipts> => answered(await deps.api.chats.receipts(doriId), "the receipts"),
    staleTime: Infinity,
  });
}
