import type { DoriDetails, DoriSummary } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { useCallback } from "react";
import type { CachedChats } from "@/cache";
import { services } from "@/lib/services";
import { chatsQuery, doriDetailsQuery } from "./queries";

/** What every message in a chat changes of its record: the last message, its time, the unread count, the last read. */
type Traffic = "lastMessage" | "lastMessageAt" | "unreadCount" | "lastReadId";

/** A chat's record without what every message in it changes: its title, kind, members, settings. */
export type Standing<T extends DoriSummary> = Omit<T, Traffic>;

export function standingOf<T extends DoriSummary>(chat: T): Standing<T> {
  const { lastMessage: _message, lastMessageAt: _at, unreadCount: _unread, lastReadId: _read, ...standing } = chat;
  return standing;
}

// The query cache shares a selected value with the one before when they are equal, so a screen
// that reads the standing keeps the same object while messages come and is not drawn again.

/** The open chat as the chat list holds it, without its traffic; undefined as for `useDoriSummary`. */
export function useDoriStanding(doriId: string | null): Standing<DoriSummary> | undefined {
  const select = useCallback(
    (data: CachedChats) => {
      const chat = doriId === null ? undefined : data.chats.find((c) => c.id === doriId);
      return chat === undefined ? undefined : standingOf(chat);
    },
    [doriId],
  );
  return useQuery({ ...chatsQuery(services()), select }).data;
}

const detailsStanding = (details: DoriDetails): Standing<DoriDetails> => standingOf(details);

/** A chat's details without their traffic, as a query: its state as `useDoriDetails` has it. */
export function useDoriDetailsStanding(doriId: string | null) {
  return useQuery({ ...doriDetailsQuery(services(), doriId), select: detailsStanding });
}

/** The chat's unread count alone, so that what shows it is drawn again only when it changes. */
export function useDoriUnread(doriId: string): number {
  const select = useCallback((data: CachedChats) => data.chats.find((c) => c.id === doriId)?.unreadCount ?? 0, [doriId]);
  return useQuery({ ...chatsQuery(services()), select }).data ?? 0;
}
