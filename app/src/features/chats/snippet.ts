/** How many characters of the text before a hit the snippet keeps. */
export const SNIPPET_LEAD = 32;

export interface Snippet {
  /** The text shown: the body from a little before the hit, "…" in front when cut. */
  text: string;
  /** Where the highlighted run begins in `text` and how long it is; null without a hit. */
  mark: { start: number; length: number } | null;
}

/**
 * Where the query first occurs in the text, ignoring letter case. Each candidate run is lowered
 * on its own, so the position counts in the text's own characters even where lowering changes
 * a string's length (the Turkish "İ" lowers to two code units).
 */
export function findIgnoringCase(text: string, query: string): number {
  if (query === "" || query.length > text.length) return -1;
  const wanted = query.toLowerCase();
  for (let at = 0; at + query.length <= text.length; at++) {
    if (text.slice(at, at + query.length).toLowerCase() === wanted) return at;
  }
  return -1;
}

/** The snippet of a found message: a run of text up to the hit, then the rest of the body. */
export function snippet(body: string, query: string): Snippet {
  const hit = findIgnoringCase(body, query);
  if (hit < 0) return { text: body, mark: null };
  const start = Math.max(0, hit - SNIPPET_LEAD);
  const cut = start > 0;
  return {
    text: (cut ? "…" : "") + body.slice(start),
    mark: { start: hit - start + (cut ? 1 : 0), length: query.length },
  };
}
