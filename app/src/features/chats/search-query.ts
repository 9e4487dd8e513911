import { useDebounced } from "@/hooks/useDebounced";
import { useUi } from "@/stores/ui";

/** Server searches wait for this long after the last keystroke. */
export const SEARCH_DEBOUNCE_MS = 300;
/** The shortest text a search is sent for. */
export const SEARCH_MIN_LENGTH = 2;

/** The list's search text, trimmed, once it has stayed unchanged for the debounce time. */
export function useSettledSearch(): string {
  return useDebounced(useUi((state) => state.search).trim(), SEARCH_DEBOUNCE_MS);
}

/** The channel search counts the text without the at sign a user may type before a name. */
export function runsChannelSearch(query: string): boolean {
  return query.replace(/^@/, "").length >= SEARCH_MIN_LENGTH;
}

/** The message search counts the text as typed, an at sign included. */
export function runsMessageSearch(query: string): boolean {
  return query.length >= SEARCH_MIN_LENGTH;
}
