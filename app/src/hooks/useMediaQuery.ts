import { useCallback, useSyncExternalStore } from "react";

function subscribe(query: string, onChange: () => void): () => void {
  if (typeof window === "undefined" || !window.matchMedia) return () => {};
  const list = window.matchMedia(query);
  list.addEventListener("change", onChange);
  return () => list.removeEventListener("change", onChange);
}

/** Whether the media query matches now; read during render, re-rendered only on its changes. */
export function useMediaQuery(query: string): boolean {
  const subscribeToQuery = useCallback((onChange: () => void) => subscribe(query, onChange), [query]);
  return useSyncExternalStore(
    subscribeToQuery,
    () => (typeof window !== "undefined" && window.matchMedia ? window.matchMedia(query).matches : false),
    () => false,
  );
}

export const DESKTOP_QUERY = "(min-width: 1024px)";
export const WIDE_ENOUGH_QUERY = "(min-width: 640px)";

export function useIsDesktop(): boolean {
  return useMediaQuery(DESKTOP_QUERY);
}

/** True below 640 px. */
export function useIsCompact(): boolean {
  return !useMediaQuery(WIDE_ENOUGH_QUERY);
}
