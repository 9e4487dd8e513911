import type { Attachment, AttachmentKind, Message, Receipt } from "@vexo/shared";
import { messageStatus, type HistoryPage } from "@/cache";
import type { OutboxFile, OutboxItem } from "@/db";
import type { DeliveryState } from "./bubble-model";

/** The largest gap between two messages of one sender that still groups them. */
export const GROUP_GAP_MS = 300_000;

/** One entry of the message list: a loaded message, or a message still in the outbox. */
export interface Row {
  /** The message id, or the `clientMsgId` of an outbox row. */
  key: string;
  message: Message;
  status?: DeliveryState;
  outbox: boolean;
}

function kindOf(file: OutboxFile): AttachmentKind {
  if (file.kind !== undefined) return file.kind;
  if (file.mime.startsWith("image/")) return "image";
  if (file.mime.startsWith("video/")) return "video";
  return "file";
}

/** What an unsent file looks like once sent, so the row shows what the message carries. */
function attachmentOf(file: OutboxFile): Attachment {
  return {
    id: file.attachmentId,
    fileName: file.name,
    mime: file.mime,
    size: file.size,
    width: file.width ?? null,
    height: file.height ?? null,
    encrypted: file.key !== undefined,
    kind: kindOf(file),
    durationMs: file.durationMs ?? null,
    waveform: file.waveform ?? null,
  };
}

const drawn = new WeakMap<OutboxItem, Message>();

/** An unsent message drawn as the user's own text message; the same object while the item is. */
export function outboxMessage(item: OutboxItem, meId: string): Message {
  const known = drawn.get(item);
  if (known !== undefined && known.senderId === meId) return known;
  const message = draw(item, meId);
  drawn.set(item, message);
  return message;
}

function draw(item: OutboxItem, meId: string): Message {
  const files = item.files ?? [];
  return {
    id: item.clientMsgId,
    doriId: item.doriId,
    senderId: meId,
    clientMsgId: item.clientMsgId,
    kind: "text",
    // A message of files alone has no text to draw; its files stand for it instead.
    body: item.body === "" && files.length > 0 ? null : item.body,
    replyTo: null,
    forwardedFrom: null,
    attachments: files.map(attachmentOf),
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

/**
 * The list's rows, newest first, cut where the history pages are cut: the outbox rows (always
 * the newest) open the first part. A loaded message whose `clientMsgId` is still in the outbox is
 * left out, so a message never shows twice while its acknowledgement is on its way.
 */
export function buildRowParts({ outbox, pages, receipts, meId }: RowSources): Row[][] {
  const unsent = new Set<string>();
  const first: Row[] = [];
  for (let i = outbox.length - 1; i >= 0; i--) {
    const item = outbox[i]!;
    unsent.add(item.clientMsgId);
    first.push({
      key: item.clientMsgId,
      message: outboxMessage(item, meId),
      status: item.status === "failed" ? "failed" : "pending",
      outbox: true,
    });
  }
  const parts: Row[][] = [];
  pages.forEach((page, index) => {
    const rows = index === 0 ? first : [];
    for (const message of page.items) {
      if (unsent.has(message.clientMsgId)) continue;
      const row: Row = { key: message.id, message, outbox: false };
      if (message.senderId === meId) row.status = messageStatus(message, receipts, meId);
      rows.push(row);
    }
    parts.push(rows);
  });
  if (pages.length === 0) parts.push(first);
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

const dayCache = new WeakMap<Message, number>();

/** The local calendar day of a message, as one comparable number. */
function dayOf(message: Message): number {
  let day = dayCache.get(message);
  if (day === undefined) {
    const at = new Date(message.createdAt);
    day = at.getFullYear() * 10_000 + at.getMonth() * 100 + at.getDate();
    dayCache.set(message, day);
  }
  return day;
}

const timeOf = (message: Message) => Date.parse(message.createdAt);

/** The flags of the row at `index` of a newest-first list. */
export function rowFlags(rows: readonly Row[], index: number): RowFlags {
  const row = rows[index]!.message;
  const older = rows[index + 1]?.message;
  const newer = rows[index - 1]?.message;
  const startsDay = older === undefined || dayOf(older) !== dayOf(row);
  const sameAsOlder =
    older !== undefined &&
    older.kind !== "system" &&
    older.senderId === row.senderId &&
    !startsDay &&
    timeOf(row) - timeOf(older) < GROUP_GAP_MS;
  const sameAsNewer =
    newer !== undefined &&
    newer.kind !== "system" &&
    newer.senderId === row.senderId &&
    dayOf(newer) === dayOf(row) &&
    timeOf(newer) - timeOf(row) < GROUP_GAP_MS;
  return { startsDay, sameAsOlder, sameAsNewer };
}
