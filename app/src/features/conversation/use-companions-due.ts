import { useEffect, useState } from "react";

/** The longest an arrived first page waits for the chat's details and receipts. */
export const COMPANION_WAIT_MS = 300;

/** What the wait reads of a query. */
export interface Companion {
  data: unknown;
  fetchStatus: "fetching" | "paused" | "idle";
  failureCount: number;
}

const onFirstTry = (query: Companion) => query.data === undefined && query.fetchStatus === "fetching" && query.failureCount === 0;

/**
 * Whether the arrived first page still waits for the chat's details and receipts. They are asked
 * for together with it when the chat is chosen and arrive within moments, but each tells the list
 * on its own turn: drawn at once, the page's rows would show a stand-in for every sender's name and
 * no ticks, and be drawn again a frame later. The wait ends once neither is on its first try (in,
 * failed once, paused offline) or after COMPANION_WAIT_MS, whichever comes first.
 */
export function useCompanionsDue(pageArrived: boolean, companions: readonly Companion[]): boolean {
  const due = pageArrived && companions.some(onFirstTry);
  const [expired, setExpired] = useState(false);
  useEffect(() => {
    if (!due || expired) return;
    const timer = setTimeout(() => setExpired(true), COMPANION_WAIT_MS);
    return () => clearTimeout(timer);
  }, [due, expired]);
  return due && !expired;
}
