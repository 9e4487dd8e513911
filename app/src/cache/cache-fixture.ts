import type { DoriSummary, Message } from "@vexo/shared";
import { fixtures, ids } from "@vexo/shared/fixtures";
import { QueryClient } from "@tanstack/react-query";
import { keys, type CachedHistory, type HistoryPage } from "./keys";

export { ids };
export const ME = ids.me;
export const PEER = ids.peer;
export const DORI = ids.dori;

/** Message `n` of the fixture chat; a greater `n` is a newer message. */
export function msg(n: number, over: Partial<Message> = {}): Message {
  return {
    ...structuredClone(fixtures.message) as Message,
    id: `01900000-0000-7000-8000-${String(n).padStart(12, "0")}`,
    doriId: DORI,
    senderId: PEER,
    kind: "text",
    body: `m${n}`,
    ...over,
  };
}

export function summary(over: Partial<DoriSummary> = {}): DoriSummary {
  return { ...(structuredClone(fixtures.doriSummary) as DoriSummary), id: DORI, ...over };
}

export const page = (ns: number[], nextCursor: string | null = null): HistoryPage => ({
  items: ns.map((n) => msg(n)),
  nextCursor,
});

export const freshClient = () => new QueryClient({ defaultOptions: { queries: { retry: false } } });

export function withHistory(client: QueryClient, pages: HistoryPage[], doriId: string = DORI) {
  client.setQueryData<CachedHistory>(keys.messages(doriId), {
    pages,
    pageParams: pages.map((_, i) => (i === 0 ? null : pages[i - 1]?.nextCursor ?? null)),
  });
}

export const historyIds = (client: QueryClient, doriId: string = DORI) =>
  client
    .getQueryData<CachedHistory>(keys.messages(doriId))
    ?.pages.map((p) => p.items.map((m) => Number(m.id.slice(-12))));
