import { rowFlags, type Row, type RowFlags } from "./rows";

/** A row with its place among its neighbours; the same object for as long as neither changes. */
export interface RowItem {
  row: Row;
  flags: RowFlags;
}

/** The rows of one history page (the first also holds the outbox rows), drawn as one block. */
export interface Chunk {
  key: string;
  items: RowItem[];
}

export const NEWEST_CHUNK = "newest";

const sameRow = (a: Row, b: Row) => a.message === b.message && a.status === b.status && a.outbox === b.outbox;
const sameFlags = (a: RowFlags, b: RowFlags) =>
  a.startsDay === b.startsDay && a.sameAsOlder === b.sameAsOlder && a.sameAsNewer === b.sameAsNewer;

/**
 * Cuts the rows into blocks by history page, keyed by the page's cursor so a block keeps its key
 * while pages are added on either end. Items that did not change are the previous objects, which
 * lets every block and row skip drawing again when a new message arrives.
 */
export function chunkRows(
  parts: readonly Row[][],
  pageParams: readonly unknown[],
  previous: ReadonlyMap<string, RowItem>,
): { chunks: Chunk[]; items: Map<string, RowItem> } {
  const flat = parts.flat();
  const items = new Map<string, RowItem>();
  let index = 0;
  const chunks = parts.map((part, p) => ({
    key: p === 0 ? NEWEST_CHUNK : `page:${String(pageParams[p])}`,
    items: part.map((row) => {
      const flags = rowFlags(flat, index++);
      const before = previous.get(row.key);
      const item = before && sameRow(before.row, row) && sameFlags(before.flags, flags) ? before : { row, flags };
      items.set(row.key, item);
      return item;
    }),
  }));
  return { chunks, items };
}

/** Whether two lists hold the same items in the same order. */
export function sameItems(a: readonly RowItem[], b: readonly RowItem[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}
