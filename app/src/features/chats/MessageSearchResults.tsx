import { useQuery } from "@tanstack/react-query";
import { Lock } from "lucide-react";
import { useMemo } from "react";
import { useChats } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { formatDoriTime } from "@/lib/format";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Spinner } from "@/ui";
import { Highlight } from "./Highlight";
import { SearchFailure, SectionHeading } from "./SearchFailure";
import { mergeHits } from "./search-hits";
import { runsMessageSearch, useSettledSearch } from "./search-query";

export const messageSearchKey = (query: string) => ["search", "messages", query] as const;
export const localSearchKey = (query: string) => ["search", "local", query] as const;

/**
 * Messages found on the server and among this device's opened ones, newest first. With no search
 * running nothing here follows the chats, which change with every message.
 */
export function MessageSearchResults() {
  const query = useSettledSearch();
  return runsMessageSearch(query) ? <FoundMessages query={query} /> : null;
}

function FoundMessages({ query }: { query: string }) {
  const chats = useChats().data;
  const now = useNow();
  const server = useQuery({
    queryKey: messageSearchKey(query),
    queryFn: async () => (await services().api.search(query))?.messages ?? [],
  });
  // The local store answers what it can; a failure there adds nothing rather than an error.
  const local = useQuery({
    queryKey: localSearchKey(query),
    queryFn: () => services().e2ee.searchLocal(query).catch(() => []),
  });
  const hits = useMemo(
    () => mergeHits(server.data ?? [], local.data ?? [], chats ?? []),
    [server.data, local.data, chats],
  );

  return (
    <section aria-label="Найденные сообщения">
      <SectionHeading>Сообщения</SectionHeading>
      {server.isError ? <SearchFailure error={server.error} onRetry={() => void server.refetch()} /> : null}
      {hits.length > 0 ? (
        <ul className="flex flex-col px-2 pb-2">
          {hits.map((hit) => (
            <li key={hit.id}>
              <button
                type="button"
                data-hit={hit.id}
                onClick={() => useUi.getState().jumpTo(hit.doriId, hit.id)}
                className="flex w-full flex-col gap-0.5 rounded-control px-2.5 py-2 text-left hover:bg-surface-2"
              >
                <span className="flex items-center gap-1.5 text-sm">
                  {hit.encrypted ? <Lock size={12} aria-label="Сквозное шифрование" className="shrink-0 text-muted" /> : null}
                  <span className="min-w-0 truncate font-semibold text-fg">{hit.doriTitle || "Чат"}</span>
                  <span className="ml-auto shrink-0 text-xs text-muted">{formatDoriTime(hit.createdAt, now)}</span>
                </span>
                <span className="line-clamp-2 text-sm break-words text-muted">
                  <Highlight text={hit.body} query={query} />
                </span>
              </button>
            </li>
          ))}
        </ul>
      ) : server.isFetching ? (
        <div className="flex justify-center py-4">
          <Spinner />
        </div>
      ) : server.isError ? null : (
        <p className="px-4 py-3 text-sm text-muted">Ничего не найдено</p>
      )}
    </section>
  );
}
