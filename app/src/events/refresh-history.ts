import type { Message } from "@vexo/shared";
import { PAGE_SIZE_DEFAULT } from "@vexo/shared/constants";
import { keys, pageItems, releasedHolds, upsertMessage, type CachedHistory } from "@/cache";
import type { DispatchDeps } from "./dispatch-deps";

type RefreshDeps = Pick<DispatchDeps, "queryClient" | "api" | "e2ee">;

/**
 * Re-reads the loaded pages of a chat's history, page by page with the cursors they were loaded
 * with, and writes back every message that changed: a deletion, an edit or a reaction made while
 * this page had no socket reaches no event, and reading forward from the newest message only
 * brings new ones. A message an event changed meanwhile (`touched`) keeps the event's version,
 * which is the newer of the two. A page that cannot be read or opened is left as it is.
 */
export async function refreshLoadedPages(deps: RefreshDeps, doriId: string, touched: ReadonlySet<string>): Promise<void> {
  const qc = deps.queryClient;
  const params = qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pageParams ?? [];
  for (const param of params) {
    let fresh: Message[];
    try {
      const page = await deps.api.chats.history(doriId, {
        limit: PAGE_SIZE_DEFAULT,
        ...(typeof param === "string" ? { before: param } : {}),
      });
      if (page === undefined) continue;
      fresh = await deps.e2ee.openAll(page.items);
    } catch {
      continue;
    }
    const held = new Map<string, Message>();
    for (const page of qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pages ?? []) {
      // A released page is unpacked only where the page read again overlaps it.
      const { released } = page;
      if (released !== undefined && !fresh.some((message) => releasedHolds(released, message.id))) continue;
      for (const item of pageItems(page)) held.set(item.id, item);
    }
    for (const message of fresh) {
      const current = held.get(message.id);
      if (current === undefined || touched.has(message.id)) continue;
      if (JSON.stringify(current) !== JSON.stringify(message)) upsertMessage(qc, message);
    }
  }
}

/**
 * What the other chats missed is read when they are next shown: their histories and every
 * chat's receipts are marked for a fresh read, the open ones read at once.
 */
export function markStaleAfterReconnect(deps: Pick<DispatchDeps, "queryClient">, activeDoriId: string | null): void {
  const qc = deps.queryClient;
  void qc.invalidateQueries({
    queryKey: [keys.messages("")[0]],
    refetchType: "none",
    predicate: (query) => query.queryKey[1] !== activeDoriId,
  });
  void qc.invalidateQueries({ queryKey: [keys.receipts("")[0]] });
}
