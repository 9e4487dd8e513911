import type { Message } from "@vexo/shared";
import { replaceEqualDeep } from "@tanstack/react-query";
import { sameList } from "@/lib/same-list";
import type { CachedChats, CachedHistory } from "./keys";

// The query cache keeps what did not change as the objects it already held, so the list rows
// drawn from them are skipped when something else changes. Its own way of doing that matches a
// list's entries by place: one new message at the top of a page, or a chat moving to the top of
// the list, shifts every entry by one, and each then compares unlike with its old neighbour and
// comes out a new object — every row of the page or the list drawn again, and a deep comparison
// of each, with every message that arrives. Matched by id instead, an entry that did not change
// is the object it was wherever it now stands.

interface WithId {
  id: string;
}

/** `next`'s entries, each the entry of `before` with its id where the two are alike. */
function shareEntries<T extends WithId>(before: ReadonlyMap<string, T>, next: T[]): T[] {
  let changed = false;
  const shared = next.map((entry) => {
    const known = before.get(entry.id);
    const kept = known === undefined ? entry : replaceEqualDeep(known, entry);
    changed ||= kept !== entry;
    return kept;
  });
  return changed ? shared : next;
}

const byId = <T extends WithId>(entries: Iterable<T>) => {
  const map = new Map<string, T>();
  for (const entry of entries) map.set(entry.id, entry);
  return map;
};

/**
 * A chat's history as the cache keeps it: pages the cache already held stay as they are, and in
 * a new page every message alike to one the old pages held is that message. Only the old pages
 * left out of the new history are searched, so a message that arrives costs its own page.
 */
export function shareHistory(old: CachedHistory | undefined, next: CachedHistory): CachedHistory {
  if (old === undefined || old === next) return next;
  const oldPages = new Set(old.pages);
  const nextPages = new Set(next.pages);
  let known: Map<string, Message> | undefined;
  // A page read again is the old page loaded with the same cursor when it holds the same messages.
  const oldAt = new Map(old.pageParams.map((param, i) => [param, old.pages[i]]));
  const pages = next.pages.map((page, i) => {
    if (oldPages.has(page) || page.items.length === 0) return page;
    known ??= byId(old.pages.filter((p) => !nextPages.has(p)).flatMap((p) => p.items));
    const items = shareEntries(known, page.items);
    const was = oldAt.get(next.pageParams[i]);
    if (was !== undefined && was.released === undefined && page.released === undefined && was.nextCursor === page.nextCursor && sameList(was.items, items)) return was;
    return items === page.items ? page : { ...page, items };
  });
  const pageParams = replaceEqualDeep(old.pageParams, next.pageParams);
  if (sameList(pages, old.pages) && pageParams === old.pageParams) return old;
  return { ...next, pages, pageParams };
}

/** The chat list, each chat that did not change the summary the cache held, in the new order. */
export function shareChats(old: CachedChats | undefined, next: CachedChats): CachedChats {
  if (old === undefined || old === next) return next;
  const chats = shareEntries(byId(old.chats), next.chats);
  if (sameList(chats, old.chats)) return old;
  return chats === next.chats ? next : { ...next, chats };
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

/** Whether the value has the cached history's shape. */
export const isHistory = (value: unknown): value is CachedHistory =>
  isObject(value) && Array.isArray(value.pages) && Array.isArray(value.pageParams);

/** Whether the value has the cached chat list's shape. */
export const isChats = (value: unknown): value is CachedChats => isObject(value) && Array.isArray(value.chats);

const hasId = (value: unknown): value is WithId => isObject(value) && typeof value.id === "string";

/** What a hook's `select` made: a list of entries with ids shared by id, anything else by place. */
function shareSelected(old: unknown, next: unknown): unknown {
  if (!Array.isArray(old) || !Array.isArray(next) || !old.every(hasId) || !next.every(hasId)) return replaceEqualDeep(old, next);
  const shared = shareEntries(byId(old), next);
  return sameList(shared, old) ? old : shared;
}

/**
 * A query's `structuralSharing` from one of these. The cache also shares what a hook's `select`
 * made of the data (the list's chats, one chat of them) with what it made the last time; a list
 * of entries with ids is shared by id there too.
 */
export const sharing =
  <T>(is: (value: unknown) => value is T, share: (old: T | undefined, next: T) => T) =>
  (old: unknown, next: unknown): unknown =>
    is(next) && (old === undefined || is(old)) ? share(old, next) : shareSelected(old, next);
