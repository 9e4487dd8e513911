import type { Message } from "@vexo/shared";
import type { ReleasedPage } from "@/cache";
import { flagsBetween, type Row, type RowFlags } from "./rows";

/** A row with its place among its neighbours; the same object for as long as neither changes. */
export interface RowItem {
  row: Row;
  flags: RowFlags;
}

/** The rows of one history page (the first also holds the outbox rows), drawn as one block. */
export interface Chunk {
  key: string;
  items: RowItem[];
  /** Its page's messages are let go of: the block stands empty at its height until read again. */
  released: ReleasedPage | undefined;
  /** What the items were built from: the part, and the messages next to its two ends. */
  source: { rows: readonly Row[]; newer: Message | undefined; older: Message | undefined };
}

export const NEWEST_CHUNK = "newest";

const sameRow = (a: Row, b: Row) => a.message === b.message && a.status === b.status && a.outbox === b.outbox;
const sameFlags = (a: RowFlags, b: RowFlags) =>
  a.startsDay === b.startsDay && a.sameAsOlder === b.sameAsOlder && a.sameAsNewer === b.sameAsNewer;

function buildItems(
  rows: readonly Row[],
  newer: Message | undefined,
  older: Message | undefined,
  before: Chunk | undefined,
): RowItem[] {
  const previous = new Map<string, RowItem>();
  for (const item of before?.items ?? []) previous.set(item.row.key, item);
  return rows.map((row, i) => {
    const flags = flagsBetween(row.message, rows[i + 1]?.message ?? older, rows[i - 1]?.message ?? newer);
    const known = previous.get(row.key);
    return known && sameRow(known.row, row) && sameFlags(known.flags, flags) ? known : { row, flags };
  });
}

/**
 * Cuts the rows into blocks by history page, keyed by the page's cursor so a block keeps its key
 * while pages are added on either end. A block whose part and neighbours did not change is the
 * previous block itself, so a new page costs its own rows and not the whole history again; in a
 * changed block, items that did not change are the previous objects, which lets every block and
 * row skip drawing again when a new message arrives. A released page (`released`, by page) has no
 * rows: its block is empty, and its kept end messages stand in as the neighbours of the blocks
 * around it.
 */
export function chunkRows(
  parts: readonly Row[][],
  pageParams: readonly unknown[],
  previous: readonly Chunk[],
  released: readonly (ReleasedPage | undefined)[] = [],
): Chunk[] {
  const before = new Map<string, Chunk>();
  for (const chunk of previous) before.set(chunk.key, chunk);
  // The message next to each end of a part: the nearest row of the parts around it.
  const newerOf: (Message | undefined)[] = [];
  let newer: Message | undefined;
  parts.forEach((part, p) => {
    newerOf.push(newer);
    newer = part[part.length - 1]?.message ?? released[p]?.oldest ?? newer;
  });
  const chunks: Chunk[] = new Array<Chunk>(parts.length);
  let older: Message | undefined;
  for (let p = parts.length - 1; p >= 0; p--) {
    const rows = parts[p]!;
    const key = p === 0 ? NEWEST_CHUNK : `page:${String(pageParams[p])}`;
    const gone = released[p];
    const source = { rows, newer: newerOf[p], older };
    const known = before.get(key);
    const same =
      known && known.released === gone && known.source.rows === rows && known.source.newer === source.newer && known.source.older === older;
    chunks[p] = same ? known : { key, items: buildItems(rows, source.newer, older, known), released: gone, source };
    older = rows[0]?.message ?? released[p]?.newest ?? older;
  }
  return chunks;
}

/** Whether the message lies in this block: among its rows, or between a released page's ends. */
export function holds(chunk: Chunk, messageId: string): boolean {
  if (chunk.items.some((item) => item.row.message.id === messageId)) return true;
  const ends = chunk.released;
  return ends !== undefined && messageId <= ends.newest.id && messageId >= ends.oldest.id;
}

