import type { DoriSummary, SearchResponse } from "@vexo/shared";
import type { LocalMatch } from "@/e2ee";

/** One found message, from the server's search or from this device's store of opened ones. */
export interface SearchHit {
  id: string;
  doriId: string;
  doriTitle: string;
  /** The text searched and shown. */
  body: string;
  createdAt: string;
  /** Found in the local store of decrypted messages. */
  encrypted: boolean;
}

const instant = (time: string) => {
  const at = Date.parse(time);
  return Number.isNaN(at) ? 0 : at;
};

/**
 * Server hits, then local hits of chats in the list (a local hit replaces the server's for the
 * same message), newest first. Times are compared as instants: the wire allows a fraction of a
 * second, and as texts "…:00Z" would sort after "…:00.5Z".
 */
export function mergeHits(
  server: SearchResponse["messages"],
  local: readonly LocalMatch[],
  chats: readonly Pick<DoriSummary, "id" | "title">[],
): SearchHit[] {
  const byId = new Map<string, SearchHit>();
  for (const { message, doriTitle } of server) {
    byId.set(message.id, {
      id: message.id,
      doriId: message.doriId,
      doriTitle,
      body: message.body ?? "",
      createdAt: message.createdAt,
      encrypted: false,
    });
  }
  const titles = new Map(chats.map((chat) => [chat.id, chat.title]));
  for (const match of local) {
    const title = titles.get(match.doriId);
    if (title === undefined) continue;
    byId.set(match.id, { id: match.id, doriId: match.doriId, doriTitle: title, body: match.body, createdAt: match.createdAt, encrypted: true });
  }
  return [...byId.values()].sort((a, b) => instant(b.createdAt) - instant(a.createdAt));
}
