import type { DoriSummary, Message, Receipt } from "@vexo/shared";
import type { InfiniteData } from "@tanstack/react-query";

export const keys = {
  me: ["me"] as const,
  chats: ["chats"] as const,
  dori: (id: string) => ["chat", id] as const,
  messages: (id: string) => ["messages", id] as const,
  receipts: (id: string) => ["receipts", id] as const,
  sessions: ["sessions"] as const,
  search: (q: string) => ["search", q] as const,
};

/** One page of a chat's history: newest first, with the cursor of the next older page. */
export interface HistoryPage {
  items: Message[];
  nextCursor: string | null;
}

export type CachedHistory = InfiniteData<HistoryPage, unknown>;
export interface CachedChats {
  chats: DoriSummary[];
}
export interface CachedReceipts {
  receipts: Receipt[];
}
