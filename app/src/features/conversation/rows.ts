import type { Message, Receipt } from "@vexo/shared";
import { messageStatusOf, type HistoryPage } from "@/cache";
import type { OutboxItem } from "@/db";
import { sameList } from "@/lib/same-list";
import type { DeliveryState } from "./bubble-model";

/** The largest gap between two messages of one sender that still groups them. */
export const GROUP_GAP_MS = 300_000;

/** One entry of the message list: a loaded message, or a message still in the outbox. */
export interface Row {
  /**
   * The message id; for the user's own messages, sent or still in the outbox, their `clientMsgId`
   * under its own prefix, so that the row keeps its element when the acknowledgement comes.
   */
  key: string;
  message: Message;
  status?: DeliveryState;
  outbox: boolean;
}

const drawn = new WeakMap<OutboxItem, Message>();

/** The key of a row of the user's own message, the same before and after it is sent. */
export const ownRowKey = (clientMsgId: string) => `own:${clientMsgId}`;

/** An unsent message drawn as the user's own text message; the same object while the item is. */
export function outboxMessage(item: OutboxItem, meId: string): Message {
  const known = drawn.get(item);
  if (known !== undefined && known.senderId === meId) return known;
  const message = draw(item, meId);
  drawn.set(item, message);
  return message;
}

/** The row shows the text alone: the item's reply target and files are not drawn until it is sent. */
function draw(item: OutboxItem, meId: string): Message {
  return {
    id: item.clientMsgId,
    doriId: item.doriId,
    senderId: meId,
    clientMsgId: item.clientMsgId,
    kind: "text",
    body: item.body,
    replyTo: null,
    forwardedFrom: null,
    attachments: [],
    reactions: [],
    envelopes: [],
    editedAt: null,
    deletedAt: null,
    createdAt: item.createdAt,
  };
}

export interface RowSources {
  /** This chat's outbox items, oldest first. */
  outbox: readonly OutboxItem[];
  /** The loaded history pages, newest first. */
  pages: readonly HistoryPage[];
  receipts: readonly Receipt[] | undefined;
  meId: string;
}

/** A page's rows as last built, and what they were built from. */
interface PageRows {
  receipts: readonly Receipt[] | undefined;
  meId: string;
  /** The `clientMsgId`s of its messages that were left out for being in the outbox. */
  hidden: readonly string[];
  /** Some of its rows are the user's own, so their state follows the receipts. */
  mine: boolean;
  rows: Row[];
}

// A history page is never changed in place: a new message or an edit replaces the page object.
// So the rows of an unchanged page are built once, and a long history costs only its new pages.
const builtPages = new WeakMap<HistoryPage, PageRows>();
const builtOutbox = new WeakMap<OutboxItem, Row>();
const builtFirst = new WeakMap<Row[], { outbox: Row[]; part: Row[] }>();

function hiddenIn(page: HistoryPage, unsent: ReadonlySet<string>): string[] {
  if (unsent.size === 0) return [];
  const hidden: string[] = [];
  for (const message of page.items) if (unsent.has(message.clientMsgId)) hidden.push(message.clientMsgId);
  return hidden;
}

function pageRows(
  page: HistoryPage,
  unsent: ReadonlySet<string>,
  receipts: readonly Receipt[] | undefined,
  meId: string,
  statusOf: () => (message: Message) => DeliveryState,
): Row[] {
  const hidden = hiddenIn(page, unsent);
  const known = builtPages.get(page);
  const sameBase = known !== undefined && known.meId === meId && sameList(known.hidden, hidden);
  // Receipts only matter to a page with own messages on it.
  if (sameBase && (known.receipts === receipts || !known.mine)) return known.rows;
  // New receipts move the state of a few of the newest own messages: every other row stays the
  // object it was, and a page none of whose rows changed keeps its list, so it is not drawn again.
  const before = sameBase ? known.rows : [];
  const rows: Row[] = [];
  let mine = false;
  let changed = !sameBase;
  for (const message of page.items) {
    if (unsent.has(message.clientMsgId)) continue;
    const own = message.senderId === meId;
    const status = own ? statusOf()(message) : undefined;
    mine ||= own;
    const previous = before[rows.length];
    if (previous !== undefined && previous.message === message && previous.status === status) {
      rows.push(previous);
      continue;
    }
    changed = true;
    const row: Row = { key: own ? ownRowKey(message.clientMsgId) : message.id, message, outbox: false };
    if (own) row.status = status;
    rows.push(row);
  }
  const kept = changed || rows.length !== before.length ? rows : before;
  builtPages.set(page, { receipts, meId, hidden, mine, rows: kept });
  return kept;
}

function outboxRow(item: OutboxItem, meId: string): Row {
  const message = outboxMessage(item, meId);
  const known = builtOutbox.get(item);
  if (known && known.message === message) return known;
  const row: Row = { key: ownRowKey(item.clientMsgId), message, status: item.status === "failed" ? "failed" : "pending", outbox: true };
  builtOutbox.set(item, row);
  return row;
}

/**
 * The list's rows, newest first, cut where the history pages are cut: the outbox rows (always
 * the newest) open the first part. A loaded message whose `clientMsgId` is still in the outbox is
 * left out, so a message never shows twice while its acknowledgement is on its way. A part whose
 * sources did not change is the same array as the last time.
 */
export function buildRowParts({ outbox, pages, receipts, meId }: RowSources): Row[][] {
  const unsent = new Set<string>();
  const unsentRows: Row[] = [];
  for (let i = outbox.length - 1; i >= 0; i--) {
    const item = outbox[i]!;
    unsent.add(item.clientMsgId);
    unsentRows.push(outboxRow(item, meId));
  }
  let reader: ((message: Message) => DeliveryState) | null = null;
  const statusOf = () => (reader ??= messageStatusOf(receipts, meId));
  const parts = pages.map((page) => pageRows(page, unsent, receipts, meId, statusOf));
  if (parts.length === 0) return [unsentRows];
  if (unsentRows.length > 0) {
    const newest = parts[0]!;
    const known = builtFirst.get(newest);
    if (known && sameList(known.outbox, unsentRows)) parts[0] = known.part;
    else {
      const part = [...unsentRows, ...newest];
      builtFirst.set(newest, { outbox: unsentRows, part });
      parts[0] = part;
    }
  }
  return parts;
}

/** Every row, newest first. */
export function buildRows(sources: RowSources): Row[] {
  return buildRowParts(sources).flat();
}

/** Where a row sits among its neighbours. */
export interface RowFlags {
  /** A day separator goes above the row. */
  startsDay: boolean;
  sameAsOlder: boolean;
  sameAsNewer: boolean;
}

interface Stamp {
  /** The local calendar day, as one comparable number. */
  day: number;
  time: number;
}

const stamps = new WeakMap<Message, Stamp>();

function stampOf(message: Message): Stamp {
  let stamp = stamps.get(message);
  if (stamp === undefined) {
    const at = new Date(message.createdAt);
    stamp = { day: at.getFullYear() * 10_000 + at.getMonth() * 100 + at.getDate(), time: at.getTime() };
    stamps.set(message, stamp);
  }
  return stamp;
}

/** The flags of a row between its older and newer neighbours (none at either end). */
export function flagsBetween(row: Message, older: Message | undefined, newer: Message | undefined): RowFlags {
  const at = stampOf(row);
  const before = older === undefined ? undefined : stampOf(older);
  const after = newer === undefined ? undefined : stampOf(newer);
  const startsDay = before === undefined || before.day !== at.day;
  const sameAsOlder =
    before !== undefined &&
    older!.kind !== "system" &&
    older!.senderId === row.senderId &&
    !startsDay &&
    at.time - before.time < GROUP_GAP_MS;
  const sameAsNewer =
    after !== undefined &&
    newer!.kind !== "system" &&
    newer!.senderId === row.senderId &&
    after.day === at.day &&
    after.time - at.time < GROUP_GAP_MS;
  return { startsDay, sameAsOlder, sameAsNewer };
}

/** The flags of the row at `index` of a newest-first list. */
export function rowFlags(rows: readonly Row[], index: number): RowFlags {
  return flagsBetween(rows[index]!.message, rows[index + 1]?.message, rows[index - 1]?.message);
}
