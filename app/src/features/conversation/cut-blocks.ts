import { NEWEST_CHUNK, type Chunk } from "./chunks";
import type { Row } from "./rows";

/** A block new to the list whose rows all stood in the newest block before, at its older end. */
export interface CutBlock {
  key: string;
  /** The oldest of its rows. */
  oldest: Row;
  /** The oldest row the newest block kept, which stood just below them. */
  boundary: Row;
}

/**
 * The blocks of `after` that are the newest block's older rows cut off into a page of their own
 * (the cache does so as a chat open all day grows, `NEWEST_PAGE_MAX`). Their rows are laid out
 * already, where the new block will stand.
 */
export function cutFromNewest(before: readonly Chunk[], after: readonly Chunk[]): CutBlock[] {
  const newest = before[0];
  if (newest === undefined || newest.key !== NEWEST_CHUNK || newest.items.length === 0) return [];
  const known = new Set(before.map((chunk) => chunk.key));
  const fresh = after.slice(1).filter((chunk) => !known.has(chunk.key) && chunk.items.length > 0);
  // Most changes bring no new block: the newest block's rows are looked up only for one that does.
  if (fresh.length === 0) return [];
  const place = new Map(newest.items.map((item, i) => [item.row.key, i]));
  const cuts: CutBlock[] = [];
  for (const chunk of fresh) {
    if (!chunk.items.every((item) => place.has(item.row.key))) continue;
    // Rows are newest first: the row kept below the cut stands just before its newest row.
    const boundary = newest.items[place.get(chunk.items[0]!.row.key)! - 1];
    if (boundary !== undefined) cuts.push({ key: chunk.key, oldest: chunk.items[chunk.items.length - 1]!.row, boundary: boundary.row });
  }
  return cuts;
}

/**
 * The height the cut rows take where they stand, when all of them lie more than `marginPx` above
 * the visible part of `scroller`; undefined when they are near it, or not in the document. Read
 * from the layout as it stands, before the rows are moved.
 */
export function farCutHeight(cut: CutBlock, scroller: HTMLElement, marginPx: number): number | undefined {
  // Where each row's message stands: the cut part ends above the row kept below it.
  const at = (row: Row) => document.getElementById(`msg-${row.message.id}`)?.getBoundingClientRect().top;
  const oldest = at(cut.oldest);
  const boundary = at(cut.boundary);
  if (oldest === undefined || boundary === undefined) return undefined;
  if (boundary >= scroller.getBoundingClientRect().top - marginPx) return undefined;
  return boundary - oldest;
}
