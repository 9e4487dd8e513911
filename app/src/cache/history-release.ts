import type { Message } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { keys, type CachedHistory, type HistoryPage, type ReleasedPage } from "./keys";

// A long history keeps as messages only the pages near what the reader sees. The others are let
// go of: packed into the bytes of their JSON, a small part of what the same messages weigh as
// objects, and unpacked when the reader comes back to them, at once and without the network. The
// newest page always stays: new messages, read markers and the composer's Arrow Up work on it.
// Packed pages still weigh something each, and an open busy chat makes new ones without end: past
// `RELEASED_KEPT` of them at the old end of the history, the oldest are dropped from the cache,
// and the reader who scrolls back that far has them read from the server again, as at first.

/** Released pages kept at the old end of a history. */
export const RELEASED_KEPT = 20;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Whether the message, by its id, belongs to the released page. */
export function releasedHolds(released: ReleasedPage, messageId: string): boolean {
  return messageId <= released.newest.id && messageId >= released.oldest.id;
}

/** The page's messages, unpacked where it is released. */
export function pageItems(page: HistoryPage): Message[] {
  return page.released === undefined ? page.items : (JSON.parse(decoder.decode(page.released.packed)) as Message[]);
}

/** The page with its messages in place. */
export function unpacked(page: HistoryPage): HistoryPage {
  return page.released === undefined ? page : { items: pageItems(page), nextCursor: page.nextCursor };
}

/** The page with its messages in place if it is released and holds the message; else itself. */
export function unpackedFor(page: HistoryPage, messageId: string): HistoryPage {
  return page.released !== undefined && releasedHolds(page.released, messageId) ? unpacked(page) : page;
}

function packed(page: HistoryPage): HistoryPage {
  const newest = page.items[0];
  const oldest = page.items[page.items.length - 1];
  if (page.released !== undefined || newest === undefined || oldest === undefined) return page;
  const released = { count: page.items.length, newest, oldest, packed: encoder.encode(JSON.stringify(page.items)) };
  return { items: [], nextCursor: page.nextCursor, released };
}

/** Changes the pages loaded with these cursors; the newest page is never touched. */
function changePages(
  client: QueryClient,
  doriId: string,
  cursors: ReadonlySet<unknown>,
  change: (page: HistoryPage) => HistoryPage,
  then: (history: CachedHistory) => CachedHistory = (history) => history,
) {
  if (cursors.size === 0) return;
  client.setQueryData<CachedHistory>(keys.messages(doriId), (history) => {
    if (history === undefined) return history;
    let changed = false;
    const pages = history.pages.map((page, i) => {
      if (i === 0 || !cursors.has(history.pageParams[i])) return page;
      const next = change(page);
      changed ||= next !== page;
      return next;
    });
    return changed ? then({ ...history, pages }) : history;
  });
}

/**
 * The history without its oldest released pages past `RELEASED_KEPT` in a row at its old end.
 * The last page kept still names the cursor of the first one dropped, so loading older pages
 * reads them again.
 */
function droppingOldReleased(history: CachedHistory): CachedHistory {
  const { pages, pageParams } = history;
  let run = 0;
  while (run < pages.length - 1 && pages[pages.length - 1 - run]!.released !== undefined) run += 1;
  if (run <= RELEASED_KEPT) return history;
  const keep = pages.length - (run - RELEASED_KEPT);
  return { pages: pages.slice(0, keep), pageParams: pageParams.slice(0, keep) };
}

/** Lets go of the messages of the pages loaded with these cursors. */
export const releasePages = (client: QueryClient, doriId: string, cursors: ReadonlySet<unknown>) =>
  changePages(client, doriId, cursors, packed, droppingOldReleased);

/** Puts the messages of the released pages loaded with these cursors back in place. */
export const restorePages = (client: QueryClient, doriId: string, cursors: ReadonlySet<unknown>) =>
  changePages(client, doriId, cursors, unpacked);
