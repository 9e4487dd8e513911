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
  /**
   * Set while the page's messages are let go of, far from what the reader sees (history-release):
   * `items` is then empty and the page stands for `count` messages from `newest` down to `oldest`,
   * the two kept so that the rows next to it still group as they did.
   */
  released?: ReleasedPage;
}

export interface ReleasedPage {
  count: number;
  newest: Message;
  oldest: Message;
  /** The page's messages as the UTF-8 bytes of their JSON. */
  packed: Uint8Array;
}

export type CachedHistory = InfiniteData<HistoryPage, unknown>;
export interface CachedChats {
  chats: DoriSummary[];
}
export interface CachedReceipts {
  receipts: Receipt[];
}
