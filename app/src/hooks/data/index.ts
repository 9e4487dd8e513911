import type { DoriSummary, Presence, Receipt } from "@vexo/shared";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { useCallback, useEffect } from "react";
import type { CachedChats, CachedReceipts } from "@/cache";
import { services, type Services } from "@/lib/services";
import { useRealtime } from "@/stores/realtime";
import { createPresenceBatcher, type PresenceBatcher } from "./presence-batch";
import { chatsQuery, doriDetailsQuery, messagesQuery, receiptsQuery } from "./queries";

export { answered, chatsQuery, doriDetailsQuery, HISTORY_PAGE_SIZE, messagesQuery, receiptsQuery, type DataDeps } from "./queries";
export { createPresenceBatcher, type PresenceBatchDeps, type PresenceBatcher } from "./presence-batch";
export { standingOf, useDoriDetailsStanding, useDoriStanding, useDoriUnread, type Standing } from "./dori-standing";
export { OPENING_HOLD_MS, openingReadsSettled, prefetchDori, useOpeningReads, useShownDori } from "./opening-reads";

const selectChats = (data: CachedChats): DoriSummary[] => data.chats;
const selectReceipts = (data: CachedReceipts): Receipt[] => data.receipts;

/** The chat list as the server orders it. */
export function useChats() {
  return useQuery({ ...chatsQuery(services()), select: selectChats });
}

/** One chat of the list; undefined while the list loads, for no id, or for a chat not in it. */
export function useDoriSummary(doriId: string | null): DoriSummary | undefined {
  const select = useCallback(
    (data: CachedChats) => (doriId === null ? undefined : data.chats.find((chat) => chat.id === doriId)),
    [doriId],
  );
  return useQuery({ ...chatsQuery(services()), select }).data;
}

export function useDoriDetails(doriId: string | null) {
  return useQuery(doriDetailsQuery(services(), doriId));
}

/** A chat's history in pages of 50, newest first; `fetchNextPage` loads older ones. */
export function useMessages(doriId: string) {
  return useInfiniteQuery(messagesQuery(services(), doriId));
}

export function useReceipts(doriId: string) {
  return useQuery({ ...receiptsQuery(services(), doriId), select: selectReceipts });
}

const batchers = new WeakMap<Services, PresenceBatcher>();

function presenceBatcher(): PresenceBatcher {
  const current = services();
  let batcher = batchers.get(current);
  if (batcher === undefined) {
    batcher = createPresenceBatcher({
      fetch: (userIds) => current.api.users.presence(userIds),
      apply: (presence) => useRealtime.getState().setPresence(presence),
    });
    batchers.set(current, batcher);
  }
  return batcher;
}

/** A user's presence as the realtime events keep it, asked of the server once when shown. */
export function usePresence(userId: string | undefined): Presence | undefined {
  useEffect(() => {
    if (userId !== undefined) presenceBatcher().request(userId);
  }, [userId]);
  return useRealtime((state) => (userId === undefined ? undefined : state.presence[userId]));
}
