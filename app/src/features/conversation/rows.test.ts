import type { Message, Receipt } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { DORI, ME, PEER, freshClient, msg, withHistory } from "@/cache/cache-fixture";
import { keys, releasePages, type CachedHistory } from "@/cache";
import type { OutboxItem } from "@/db";
import { chunkRows, holds, NEWEST_CHUNK } from "./chunks";
import { buildRowParts, buildRows, GROUP_GAP_MS, ownRowKey, rowFlags, type Row } from "./rows";

const item = (n: number, over: Partial<OutboxItem> = {}): OutboxItem => ({
  clientMsgId: `02900000-0000-7000-8000-${String(n).padStart(12, "0")}`,
  doriId: DORI,
  body: `черновик ${n}`,
  createdAt: `2024-05-01T12:0${n}:00.000Z`,
  status: "pending",
  ...over,
});

const keysOf = (rows: Row[]) => rows.map((r) => r.key);
const queuedKey = (n: number) => ownRowKey(item(n).clientMsgId);

describe("rows from the outbox and the history pages", () => {
  const page = (items: Message[], nextCursor: string | null = null) => ({ items, nextCursor });

  it("puts unsent messages first, newest first, and hides their server copies while they are queued", () => {
    const sent = msg(3, { senderId: ME, clientMsgId: item(2).clientMsgId });
    const rows = buildRows({
      outbox: [item(1), item(2, { status: "sending" }), item(3, { status: "failed" })],
      pages: [page([sent, msg(2)]), page([msg(1)])],
      receipts: [],
      meId: ME,
    });
    expect(keysOf(rows)).toEqual([queuedKey(3), queuedKey(2), queuedKey(1), msg(2).id, msg(1).id]);
    expect(rows.map((r) => [r.status, r.outbox])).toEqual([
      ["failed", true],
      ["pending", true],
      ["pending", true],
      [undefined, false],
      [undefined, false],
    ]);
    // Once acknowledged the item leaves the outbox, and the history's copy takes its place under
    // the same key, so the list keeps the row's element instead of drawing it anew.
    const after = buildRows({ outbox: [item(1), item(3, { status: "failed" })], pages: [page([sent, msg(2)])], receipts: [], meId: ME });
    expect(keysOf(after)).toEqual([queuedKey(3), queuedKey(1), queuedKey(2), msg(2).id]);
    expect(after[2]).toMatchObject({ message: sent, outbox: false });
    expect(after.filter((r) => r.message.clientMsgId === item(2).clientMsgId)).toHaveLength(1);
  });

  it("draws an unsent item as the user's own text alone, without its reply target or files", () => {
    const files = [{ attachmentId: "03900000-0000-7000-8000-000000000001", name: "отчёт.pdf", mime: "application/pdf", size: 2048 }];
    const [filesOnly, withText] = buildRows({
      outbox: [item(1, { body: "текст", files }), item(2, { body: "", files, replyToId: msg(1).id })],
      pages: [],
      receipts: [],
      meId: ME,
    });
    expect(withText!.message).toMatchObject({ id: item(1).clientMsgId, senderId: ME, kind: "text", body: "текст", attachments: [], replyTo: null });
    expect(filesOnly!.message).toMatchObject({ body: "", attachments: [], replyTo: null, reactions: [], deletedAt: null, editedAt: null });
  });

  it.each([
    { name: "read by the peer", receipt: { lastDeliveredId: msg(5).id, lastReadId: msg(5).id }, status: "read" },
    { name: "delivered only", receipt: { lastDeliveredId: msg(5).id, lastReadId: msg(1).id }, status: "delivered" },
    { name: "not yet delivered", receipt: { lastDeliveredId: msg(1).id, lastReadId: null }, status: "sent" },
  ])("gives own messages their receipt state: $name", ({ receipt, status }) => {
    const receipts: Receipt[] = [{ userId: PEER, ...receipt }, { userId: ME, lastDeliveredId: msg(9).id, lastReadId: msg(9).id }];
    const [own, other] = buildRows({ outbox: [], pages: [page([msg(3, { senderId: ME }), msg(2)])], receipts, meId: ME });
    expect(own!.status).toBe(status);
    expect(other!.status).toBeUndefined();
  });

  it("cuts the rows by page and keeps unchanged blocks and items as the same objects", () => {
    const [m1, m2, m3, m4] = [msg(1), msg(2), msg(3), msg(4)];
    const pages = [page([m4, m3], m3.id), page([m2, m1])];
    const receipts: Receipt[] = [];
    const parts = buildRowParts({ outbox: [item(1)], pages, receipts, meId: ME });
    expect(parts.map((p) => p.length)).toEqual([3, 2]);
    const first = chunkRows(parts, [null, msg(3).id], []);
    expect(first.map((c) => c.key)).toEqual([NEWEST_CHUNK, `page:${msg(3).id}`]);

    // A new message: only its neighbour's flags can change; the older page stays as it was.
    const grown = [page([msg(5), m4, m3], m3.id), pages[1]!];
    const again = chunkRows(buildRowParts({ outbox: [item(1)], pages: grown, receipts, meId: ME }), [null, msg(3).id], first);
    expect(again[1]).toBe(first[1]);
    expect(again[0]!.items.at(-1)).toBe(first[0]!.items.at(-1));
  });

  it("builds a page's rows again only when what they show changes", () => {
    const own = msg(2, { senderId: ME, clientMsgId: item(7).clientMsgId });
    const older = page([own, msg(1)]);
    const pages = [page([msg(3)], msg(3).id), older];
    const delivered: Receipt[] = [{ userId: PEER, lastDeliveredId: msg(2).id, lastReadId: null }];
    const before = buildRowParts({ outbox: [], pages, receipts: delivered, meId: ME });
    expect(buildRowParts({ outbox: [], pages, receipts: delivered, meId: ME })[1]).toBe(before[1]);

    const read: Receipt[] = [{ userId: PEER, lastDeliveredId: msg(2).id, lastReadId: msg(2).id }];
    expect(buildRowParts({ outbox: [], pages, receipts: read, meId: ME })[1]!.map((r) => r.status)).toEqual(["read", undefined]);
    // Its copy on an older page hides while the item is queued again, and comes back after.
    const queued = buildRowParts({ outbox: [item(7)], pages, receipts: read, meId: ME });
    expect(keysOf(queued[1]!)).toEqual([msg(1).id]);
    expect(keysOf(queued[0]!)).toEqual([queuedKey(7), msg(3).id]);
    expect(keysOf(buildRowParts({ outbox: [], pages, receipts: read, meId: ME })[1]!)).toEqual([queuedKey(7), msg(1).id]);
  });

  it("a new receipt rebuilds only the rows whose state it moves, and leaves other pages as they were", () => {
    const mine = (n: number) => msg(n, { senderId: ME, clientMsgId: `c-${n}` });
    const pages = [page([mine(6), mine(5), msg(4)], msg(4).id), page([mine(3), mine(2), msg(1)])];
    const receipt = (readId: number): Receipt[] => [{ userId: PEER, lastDeliveredId: msg(6).id, lastReadId: msg(readId).id }];
    const before = buildRowParts({ outbox: [], pages, receipts: receipt(3), meId: ME });
    expect(before.map((part) => part.map((r) => r.status))).toEqual([["delivered", "delivered", undefined], ["read", "read", undefined]]);
    // Read up to 5: the older page, all read already, is the same list; on the newer only 5 moved.
    const after = buildRowParts({ outbox: [], pages, receipts: receipt(5), meId: ME });
    expect(after[1]).toBe(before[1]);
    expect(after[0]!.map((r) => r.status)).toEqual(["delivered", "read", undefined]);
    expect(after[0]!.map((r, i) => r === before[0]![i])).toEqual([true, false, true]);
    const chunks = chunkRows(before, [null, msg(4).id], []);
    expect(chunkRows(after, [null, msg(4).id], chunks)[1]).toBe(chunks[1]);
  });

  it("gives every row the flags its neighbours across pages give it, however the list grew", () => {
    const t = (minute: number) => new Date(2024, 4, 1, 10, minute).toISOString();
    const history = Array.from({ length: 12 }, (_, i) =>
      msg(i + 1, { createdAt: t(i * 2), senderId: i % 5 < 3 ? PEER : ME, clientMsgId: `c-${i}` }),
    );
    // Newest first, cut as the server pages it, with an empty page and an unsent row on top.
    const pageOf = (from: number, to: number) => page(history.slice(from, to).reverse(), history[from]?.id ?? null);
    const pages = [pageOf(9, 12), pageOf(6, 9), pageOf(6, 6), pageOf(2, 6), pageOf(0, 2)];
    const outbox = [item(1, { createdAt: t(30) })];
    // The same receipts throughout, as the cache hands them over, so unchanged pages are reused.
    const receipts: Receipt[] = [];
    const expected = (count: number) => {
      const rows = buildRows({ outbox, pages: pages.slice(0, count), receipts, meId: ME });
      return rows.map((r, i) => [r.key, rowFlags(rows, i)]);
    };
    let chunks: ReturnType<typeof chunkRows> = [];
    for (let count = 1; count <= pages.length; count++) {
      const shown = pages.slice(0, count);
      const params = shown.map((p, i) => (i === 0 ? null : `${p.nextCursor}-${i}`));
      chunks = chunkRows(buildRowParts({ outbox, pages: shown, receipts, meId: ME }), params, chunks);
      expect(chunks.flatMap((c) => c.items.map((it) => [it.row.key, it.flags]))).toEqual(expected(count));
    }
  });
});

describe("blocks of released pages", () => {
  it("keep the rows around them grouped as before, and still tell which messages they hold", () => {
    // One sender, two minutes apart throughout, so every page boundary falls inside a group.
    const t = (minute: number) => new Date(2024, 4, 1, 10, minute).toISOString();
    const history = Array.from({ length: 9 }, (_, i) => msg(i + 1, { createdAt: t(i * 2) }));
    const pageOf = (from: number, to: number) => ({ items: history.slice(from, to).reverse(), nextCursor: from === 0 ? null : history[from]!.id });
    const client = freshClient();
    withHistory(client, [pageOf(6, 9), pageOf(3, 6), pageOf(0, 3)]);
    const chunksOf = () => {
      const cached = client.getQueryData<CachedHistory>(keys.messages(DORI))!;
      const parts = buildRowParts({ outbox: [], pages: cached.pages, receipts: [], meId: ME });
      return chunkRows(parts, cached.pageParams, [], cached.pages.map((p) => p.released));
    };
    const loaded = chunksOf();
    releasePages(client, DORI, new Set([history[6]!.id]));
    const released = chunksOf();

    expect(released[1]!.items).toEqual([]);
    expect(released[1]!.released?.count).toBe(3);
    for (const p of [0, 2]) expect(released[p]!.items.map((item) => item.flags)).toEqual(loaded[p]!.items.map((item) => item.flags));
    expect(released[0]!.items.at(-1)!.flags.sameAsOlder).toBe(true);
    expect(released[2]!.items[0]!.flags.sameAsNewer).toBe(true);
    expect(history.map((m) => released.findIndex((chunk) => holds(chunk, m.id)))).toEqual([2, 2, 2, 1, 1, 1, 0, 0, 0]);
  });
});

describe("grouping", () => {
  const at = (n: number, iso: string, over: Partial<Message> = {}) => msg(n, { createdAt: iso, ...over });
  /** Flags of each row for messages given oldest first. */
  const flags = (oldestFirst: Message[]) => {
    const rows: Row[] = [...oldestFirst].reverse().map((m) => ({ key: m.id, message: m, outbox: false }));
    return rows.map((_, i) => rowFlags(rows, i)).reverse();
  };

  it.each([
    { name: "4 minutes apart group", second: "2024-05-01T10:04:00", grouped: true, newDay: false },
    { name: "just under the gap group", second: new Date(Date.parse("2024-05-01T10:00:00") + GROUP_GAP_MS - 1).toISOString(), grouped: true, newDay: false },
    { name: "exactly the gap does not", second: new Date(Date.parse("2024-05-01T10:00:00") + GROUP_GAP_MS).toISOString(), grouped: false, newDay: false },
    { name: "6 minutes apart do not", second: "2024-05-01T10:06:00", grouped: false, newDay: false },
  ])("two messages of one sender: $name", ({ second, grouped, newDay }) => {
    const [older, newer] = flags([at(1, new Date("2024-05-01T10:00:00").toISOString()), at(2, new Date(second).toISOString())]);
    expect(older).toEqual({ startsDay: true, sameAsOlder: false, sameAsNewer: grouped });
    expect(newer).toEqual({ startsDay: newDay, sameAsOlder: grouped, sameAsNewer: false });
  });

  it("does not group across local midnight, and puts a day separator above the first of the day", () => {
    const late = new Date(2024, 4, 1, 23, 58).toISOString();
    const early = new Date(2024, 4, 2, 0, 1).toISOString();
    const [older, newer] = flags([at(1, late), at(2, early)]);
    expect(older).toEqual({ startsDay: true, sameAsOlder: false, sameAsNewer: false });
    expect(newer).toEqual({ startsDay: true, sameAsOlder: false, sameAsNewer: false });
  });

  it("is broken by a system message between, and by another sender", () => {
    const t = (m: number) => new Date(2024, 4, 1, 10, m).toISOString();
    const [a, , b, c, d] = flags([
      at(1, t(0)),
      at(2, t(1), { kind: "system", senderId: PEER, body: "{}" }),
      at(3, t(2)),
      at(4, t(3), { senderId: ME }),
      at(5, t(4), { senderId: ME }),
    ]);
    expect(a!.sameAsNewer).toBe(false);
    expect(b!.sameAsOlder).toBe(false);
    expect([b!.sameAsNewer, c!.sameAsOlder, c!.sameAsNewer, d!.sameAsOlder]).toEqual([false, false, true, true]);
  });
});
