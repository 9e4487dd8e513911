import type { Message } from "@vexo/shared";
import { PAGE_SIZE_DEFAULT } from "@vexo/shared/constants";
import { NEWEST_PAGE_MAX, keys, pageItems, releasedHolds, upsertMessage, type CachedHistory } from "@/cache";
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
  const history = qc.getQueryData<CachedHistory>(keys.messages(doriId));
  const params = history?.pageParams ?? [];
  for (const [p, param] of params.entries()) {
    // The newest page grows past a server page while the chat is open: it is read again in server
    // pages, from its cursor down to its oldest message.
    const cached = history?.pages[p];
    const oldest = cached === undefined ? undefined : (cached.released?.oldest ?? cached.items[cached.items.length - 1])?.id;
    let before = typeof param === "string" ? param : undefined;
    for (let read = 0; read <= NEWEST_PAGE_MAX / PAGE_SIZE_DEFAULT; read++) {
      const fresh = await readAgain(deps, doriId, before);
      if (fresh === undefined) break;
      writeBack(qc, doriId, fresh, touched);
      const last = fresh[fresh.length - 1]?.id;
      // A short page is the history's end; a page reaching the cached one's oldest message ends it.
      if (fresh.length < PAGE_SIZE_DEFAULT || last === undefined || oldest === undefined || last <= oldest) break;
      if (before !== undefined && last >= before) break;
      before = last;
    }
  }
}

/** One server page older than `before` (the newest without it), opened; undefined when it failed. */
async function readAgain(deps: RefreshDeps, doriId: string, before: string | undefined): Promise<Message[] | undefined> {
  try {
    const page = await deps.api.chats.history(doriId, { limit: PAGE_SIZE_DEFAULT, ...(before !== undefined ? { before } : {}) });
    return page === undefined ? undefined : await deps.e2ee.openAll(page.items);
  } catch {
    return undefined;
  }
}

/** Writes back every message of a page read again that differs from the one held. */
function writeBack(qc: RefreshDeps["queryClient"], doriId: string, fresh: readonly Message[], touched: ReadonlySet<string>) {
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
