import type { QueryClient } from "@tanstack/react-query";
import { keys } from "@/cache";

/**
 * Applies a change to a chat's cached history, and once more when an answer for that history
 * was on its way: the server may have written that answer before the change, and landing it
 * replaces what the cache holds (a first page still loading, an older page, a refetch), which
 * would take back a message that arrived meanwhile until the next full read.
 */
export function applyToHistory(qc: QueryClient, doriId: string, apply: () => void): void {
  apply();
  const cache = qc.getQueryCache();
  const query = cache.find({ queryKey: keys.messages(doriId), exact: true });
  if (query === undefined || query.state.fetchStatus !== "fetching") return;
  const stop = cache.subscribe((event) => {
    if (event.query !== query) return;
    if (event.type === "removed") return stop();
    if (event.type !== "updated" || query.state.fetchStatus === "fetching") return;
    stop();
    apply();
  });
}
