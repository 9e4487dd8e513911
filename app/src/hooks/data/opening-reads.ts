import { useEffect, useState } from "react";
import { keys } from "@/cache";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { doriDetailsQuery, messagesQuery, receiptsQuery } from "./queries";

/**
 * Starts the reads an opened chat shows first: its newest history page, its details and its
 * receipts, under the keys the conversation reads them by, so each is asked for once. What the
 * cache already holds fresh is not asked again.
 */
export function prefetchDori(doriId: string): void {
  const current = services();
  const { queryClient } = current;
  void queryClient.prefetchInfiniteQuery(messagesQuery(current, doriId));
  void queryClient.prefetchQuery(doriDetailsQuery(current, doriId));
  void queryClient.prefetchQuery(receiptsQuery(current, doriId));
}

/**
 * While mounted, a chat chosen anywhere (the list, a link, a new chat, a search result) starts
 * its reads the moment it is chosen: the view store tells of the choice before React draws the
 * conversation, so the requests travel while it does instead of after it.
 */
export function useOpeningReads(): void {
  useEffect(
    () =>
      useUi.subscribe((state, previous) => {
        if (state.activeDoriId !== null && state.activeDoriId !== previous.activeDoriId) prefetchDori(state.activeDoriId);
      }),
    [],
  );
}

/** The longest a chosen chat's screen waits for its first reads before it shows its skeletons. */
export const OPENING_HOLD_MS = 100;

/** Whether none of the chat's first reads is still on its first try with nothing to show. */
export function openingReadsSettled(doriId: string): boolean {
  const current = services();
  const { queryClient } = current;
  return [keys.messages(doriId), keys.dori(doriId), keys.receipts(doriId)].every((key) => {
    const state = queryClient.getQueryState(key);
    return state === undefined || state.data !== undefined || state.fetchStatus !== "fetching" || state.fetchFailureCount > 0;
  });
}

/**
 * The chat to show for the chosen one. A chat whose first reads are under way is shown once they
 * are in, or after OPENING_HOLD_MS: an answer that comes within moments then finds the screen not
 * yet drawn, and the chat appears whole in one drawing instead of drawing its skeletons first and
 * keeping the page's thread from its answer while they are painted. A slower answer still gets
 * the skeletons after the hold.
 */
export function useShownDori(chosen: string | null): string | null {
  const [shown, setShown] = useState(chosen);
  useEffect(() => {
    if (chosen === shown) return;
    if (chosen === null || openingReadsSettled(chosen)) {
      setShown(chosen);
      return;
    }
    let live = true;
    const show = () => {
      if (!live) return;
      live = false;
      setShown(chosen);
    };
    const unsubscribe = services()
      .queryClient.getQueryCache()
      .subscribe(() => {
        if (openingReadsSettled(chosen)) show();
      });
    const timer = setTimeout(show, OPENING_HOLD_MS);
    return () => {
      live = false;
      unsubscribe();
      clearTimeout(timer);
    };
  }, [chosen, shown]);
  return shown;
}
