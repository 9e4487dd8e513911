import type { DoriDetails, Receipt } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { describe, expect, it } from "vitest";
import { DORI, ME, PEER, freshClient, historyIds, msg, page, summary, withHistory } from "./cache-fixture";
import { keys, type CachedChats, type CachedHistory, type CachedReceipts, type HistoryPage } from "./keys";
import {
  applyIncomingToDori,
  messageStatus,
  patchDori,
  patchMessage,
  upsertMessage,
  upsertReceipt,
} from "./mutations";
import { sortChats } from "./sort-chats";

const cursorOf = (n: number) => msg(n).id;

describe("upsertMessage", () => {
  it.each<{ name: string; pages: HistoryPage[]; message: number; body?: string; expected: number[][] }>([
    { name: "a new message goes into the first page in id order", pages: [page([5, 3], cursorOf(3)), page([2, 1])], message: 4, expected: [[5, 4, 3], [2, 1]] },
    { name: "the newest message goes on top", pages: [page([5, 3])], message: 9, expected: [[9, 5, 3]] },
    { name: "an edit is replaced in the older page holding it", pages: [page([5, 3], cursorOf(3)), page([2, 1])], message: 2, body: "edited", expected: [[5, 3], [2, 1]] },
    { name: "an edit of a message not loaded yet stays out of the newest page", pages: [page([5, 3], cursorOf(3))], message: 1, body: "edited", expected: [[5, 3]] },
    { name: "an older message goes in when the first page is the whole history", pages: [page([5, 3])], message: 1, expected: [[5, 3, 1]] },
    { name: "an empty first page takes it", pages: [page([])], message: 1, expected: [[1]] },
  ])("$name", ({ pages, message, body, expected }) => {
    const client = freshClient();
    withHistory(client, pages);
    upsertMessage(client, msg(message, body ? { body } : {}));
    expect(historyIds(client)).toEqual(expected);
    if (body) {
      const all = client.getQueryData<{ pages: HistoryPage[] }>(keys.messages(DORI))!.pages.flatMap((p) => p.items);
      expect(all.filter((m) => m.body === body).map((m) => m.id)).toEqual(expected.flat().includes(message) ? [msg(message).id] : []);
    }
  });

  it("leaves a history that was never opened uncached", () => {
    const client = freshClient();
    upsertMessage(client, msg(1));
    expect(client.getQueryData(keys.messages(DORI))).toBeUndefined();
  });

  it("writes new objects and leaves the cached ones as they were", () => {
    const client = freshClient();
    const first = page([3]);
    withHistory(client, [first]);
    upsertMessage(client, msg(3, { body: "edited" }));
    expect(first.items[0]?.body).toBe("m3");
  });
});

describe("upsertMessage while the chat is open", () => {
  const range = (from: number, to: number) => Array.from({ length: from - to + 1 }, (_, i) => from - i);
  const cached = (client: ReturnType<typeof freshClient>) => client.getQueryData<CachedHistory>(keys.messages(DORI))!;

  it.each<{ name: string; first: number[]; cursor: string | null; arriving: number[]; pages: [number, number][]; params: (string | null)[] }>([
    { name: "the newest page keeps up to three server pages", first: range(50, 1), cursor: null, arriving: range(150, 51).reverse(), pages: [[150, 1]], params: [null] },
    { name: "past that its oldest 50 become a page of their own", first: range(50, 1), cursor: null, arriving: [151, ...range(150, 51)], pages: [[151, 51], [50, 1]], params: [null, msg(51).id] },
    { name: "a page cut off keeps the cursor of the page it came from", first: range(150, 101), cursor: msg(101).id, arriving: range(251, 151).reverse(), pages: [[251, 151], [150, 101]], params: [null, msg(151).id, msg(101).id] },
    { name: "a long day of messages is laid out as server pages", first: range(50, 1), cursor: null, arriving: range(350, 51).reverse(), pages: [[350, 201], [200, 151], [150, 101], [100, 51], [50, 1]], params: [null, msg(201).id, msg(151).id, msg(101).id, msg(51).id] },
  ])("$name", ({ first, cursor, arriving, pages, params }) => {
    const client = freshClient();
    withHistory(client, cursor === null ? [page(first)] : [page(first, cursor), page([100, 99], null)]);
    for (const n of arriving) upsertMessage(client, msg(n));
    const history = cached(client);
    const ids = historyIds(client)!;
    const newPages = ids.slice(0, pages.length);
    expect(newPages.map((p) => [p[0], p[p.length - 1]])).toEqual(pages);
    // Every page is whole: the messages newer than its cursor's page, with nothing missing.
    expect(newPages.flat()).toEqual(range(pages[0]![0], pages[pages.length - 1]![1]));
    expect(history.pageParams.slice(0, params.length)).toEqual(params);
    // A page's cursor is the next page's parameter, as a read from the server would chain them.
    history.pages.slice(0, -1).forEach((p, i) => expect(p.nextCursor).toBe(history.pageParams[i + 1]));
    expect(history.pages.at(-1)!.nextCursor).toBe(null);
  });

  it("leaves the pages a change does not touch as the same objects", () => {
    const client = freshClient();
    withHistory(client, [page([9, 8], cursorOf(8)), page([7, 6], cursorOf(6)), page([5, 4])]);
    const [newest, middle, oldest] = cached(client).pages;
    upsertMessage(client, msg(10));
    expect(cached(client).pages.slice(1)).toEqual([middle, oldest]);
    expect(cached(client).pages[1]).toBe(middle);
    expect(cached(client).pages[2]).toBe(oldest);
    upsertMessage(client, msg(6, { body: "edited" }));
    patchMessage(client, DORI, msg(6).id, { reactions: [] });
    const after = cached(client).pages;
    expect(after[0]).not.toBe(newest);
    expect(after[1]).not.toBe(middle);
    expect(after[2]).toBe(oldest);
    const untouched = cached(client);
    patchMessage(client, DORI, msg(99).id, { body: null });
    expect(cached(client)).toBe(untouched);
  });
});

describe("patchMessage", () => {
  it("merges the fields into every copy of that message and nothing else", () => {
    const client = freshClient();
    withHistory(client, [page([3, 2]), page([2, 1])]);
    patchMessage(client, DORI, msg(2).id, { body: null, deletedAt: "2026-01-01T00:00:00Z" });
    const items = client.getQueryData<{ pages: HistoryPage[] }>(keys.messages(DORI))!.pages.flatMap((p) => p.items);
    expect(items.map((m) => [Number(m.id.slice(-1)), m.body, m.deletedAt])).toEqual([
      [3, "m3", null],
      [2, null, "2026-01-01T00:00:00Z"],
      [2, null, "2026-01-01T00:00:00Z"],
      [1, "m1", null],
    ]);
    patchMessage(freshClient(), DORI, msg(2).id, { body: null });
  });
});

const OTHER = "01900000-0000-7000-8000-0000000000d2";
const THIRD = "01900000-0000-7000-8000-0000000000d3";

describe("patchDori and sortChats", () => {
  it.each([
    { name: "pins move to the top, newest pin first", chats: [summary({ id: OTHER, lastMessageAt: "2026-01-03T00:00:00Z" }), summary({ id: DORI, pinnedAt: "2026-01-01T00:00:00Z" }), summary({ id: THIRD, pinnedAt: "2026-01-02T00:00:00Z" })], expected: [THIRD, DORI, OTHER] },
    { name: "unpinned by last activity, createdAt when silent", chats: [summary({ id: OTHER, lastMessageAt: null, createdAt: "2026-01-02T00:00:00Z" }), summary({ id: DORI, lastMessageAt: "2026-01-03T00:00:00Z" }), summary({ id: THIRD, lastMessageAt: "2026-01-01T00:00:00Z" })], expected: [DORI, OTHER, THIRD] },
    { name: "equal chats keep their order", chats: [summary({ id: OTHER }), summary({ id: DORI }), summary({ id: THIRD })], expected: [OTHER, DORI, THIRD] },
    { name: "times compare as instants, not texts", chats: [summary({ id: OTHER, lastMessageAt: "2026-01-01T10:00:00.5Z" }), summary({ id: DORI, lastMessageAt: "2026-01-01T10:00:00Z" })], expected: [OTHER, DORI] },
  ])("sortChats: $name", ({ chats, expected }) => {
    expect(sortChats(chats).map((c) => c.id)).toEqual(expected);
  });

  it("pinning moves a chat to the top and unpinning puts it back by activity", () => {
    const client = freshClient();
    client.setQueryData<CachedChats>(keys.chats, {
      chats: [summary({ id: OTHER, lastMessageAt: "2026-01-02T00:00:00Z" }), summary({ id: DORI, lastMessageAt: "2026-01-01T00:00:00Z" })],
    });
    expect(patchDori(client, DORI, (s) => ({ ...s, pinnedAt: "2026-01-05T00:00:00Z" }))).toBe(true);
    expect(client.getQueryData<CachedChats>(keys.chats)!.chats.map((c) => c.id)).toEqual([DORI, OTHER]);
    patchDori(client, DORI, (s) => ({ ...s, pinnedAt: null }));
    expect(client.getQueryData<CachedChats>(keys.chats)!.chats.map((c) => c.id)).toEqual([OTHER, DORI]);
  });

  it("answers false for an unlisted chat, still writes its details and re-sorts the list", () => {
    const client = freshClient();
    client.setQueryData<CachedChats>(keys.chats, {
      chats: [summary({ id: OTHER, lastMessageAt: "2026-01-01T00:00:00Z" }), summary({ id: THIRD, lastMessageAt: "2026-01-02T00:00:00Z" })],
    });
    client.setQueryData<DoriDetails>(keys.dori(DORI), { ...(structuredClone(fixtures.doriDetails) as DoriDetails), id: DORI, title: "old" });
    expect(patchDori(client, DORI, (s) => ({ ...s, title: "new" }))).toBe(false);
    expect(client.getQueryData<DoriDetails>(keys.dori(DORI))?.title).toBe("new");
    expect(client.getQueryData<DoriDetails>(keys.dori(DORI))?.members).toEqual(fixtures.doriDetails.members);
    expect(client.getQueryData<CachedChats>(keys.chats)!.chats.map((c) => c.id)).toEqual([THIRD, OTHER]);
    expect(patchDori(freshClient(), DORI, (s) => s)).toBe(false);
  });
});

describe("applyIncomingToDori", () => {
  const listed = (over: Parameters<typeof summary>[0]) => {
    const client = freshClient();
    client.setQueryData<CachedChats>(keys.chats, { chats: [summary(over)] });
    return client;
  };
  const read = (client: ReturnType<typeof freshClient>) => client.getQueryData<CachedChats>(keys.chats)!.chats[0]!;

  it.each([
    { name: "another user's message while not viewed", start: { lastMessage: msg(5), unreadCount: 2, lastReadId: msg(3).id }, message: msg(6), countAsUnread: true, last: 6, unread: 3, lastRead: 3 },
    { name: "another user's message while viewed", start: { lastMessage: msg(5), unreadCount: 0, lastReadId: msg(5).id }, message: msg(6), countAsUnread: false, last: 6, unread: 0, lastRead: 5 },
    { name: "own newer message", start: { lastMessage: msg(5), unreadCount: 2, lastReadId: msg(3).id }, message: msg(6, { senderId: ME }), countAsUnread: false, last: 6, unread: 2, lastRead: 6 },
    { name: "a system message never counts", start: { lastMessage: msg(5), unreadCount: 0, lastReadId: msg(5).id }, message: msg(6, { senderId: null, kind: "system" }), countAsUnread: true, last: 6, unread: 0, lastRead: 6 },
    { name: "an older message leaves lastMessage", start: { lastMessage: msg(5), unreadCount: 0, lastReadId: msg(5).id }, message: msg(4), countAsUnread: true, last: 5, unread: 1, lastRead: 5 },
    { name: "own older message leaves lastReadId", start: { lastMessage: msg(5), unreadCount: 1, lastReadId: msg(3).id }, message: msg(4, { senderId: ME }), countAsUnread: false, last: 5, unread: 1, lastRead: 3 },
    { name: "the first message of a silent chat", start: { lastMessage: null, lastMessageAt: null, unreadCount: 0, lastReadId: null }, message: msg(1), countAsUnread: true, last: 1, unread: 1, lastRead: null },
  ])("$name", ({ start, message, countAsUnread, last, unread, lastRead }) => {
    const client = listed(start);
    expect(applyIncomingToDori(client, message, { meId: ME, countAsUnread })).toBe(true);
    const s = read(client);
    expect(s.lastMessage?.id).toBe(msg(last).id);
    expect(s.lastMessageAt).toBe(s.lastMessage?.createdAt);
    expect(s.unreadCount).toBe(unread);
    expect(s.lastReadId).toBe(lastRead === null ? null : msg(lastRead).id);
  });

  it("counts a message applied twice twice and answers false for an unlisted chat", () => {
    const client = listed({ lastMessage: msg(1), unreadCount: 0 });
    applyIncomingToDori(client, msg(2), { meId: ME, countAsUnread: true });
    applyIncomingToDori(client, msg(2), { meId: ME, countAsUnread: true });
    expect(read(client).unreadCount).toBe(2);
    expect(applyIncomingToDori(client, msg(3, { doriId: OTHER }), { meId: ME, countAsUnread: true })).toBe(false);
  });
});

describe("receipts", () => {
  const r = (userId: string, delivered: number | null, readN: number | null): Receipt => ({
    userId,
    lastDeliveredId: delivered === null ? null : msg(delivered).id,
    lastReadId: readN === null ? null : msg(readN).id,
  });

  it("upsertReceipt replaces that user's receipt and moves it to the end; uncached stays uncached", () => {
    const client = freshClient();
    client.setQueryData<CachedReceipts>(keys.receipts(DORI), { receipts: [r(PEER, 1, 1), r(ME, 2, 2)] });
    upsertReceipt(client, DORI, r(PEER, 3, 2));
    expect(client.getQueryData<CachedReceipts>(keys.receipts(DORI))?.receipts).toEqual([r(ME, 2, 2), r(PEER, 3, 2)]);
    upsertReceipt(client, OTHER, r(PEER, 3, 2));
    expect(client.getQueryData(keys.receipts(OTHER))).toBeUndefined();
  });

  it.each([
    { receipts: undefined, expected: "sent" },
    { receipts: [r(ME, 9, 9)], expected: "sent" },
    { receipts: [r(PEER, 4, 3)], expected: "sent" },
    { receipts: [r(PEER, 5, 3)], expected: "delivered" },
    { receipts: [r(PEER, 5, 5)], expected: "read" },
    { receipts: [r(PEER, null, null), r(THIRD, 7, 6)], expected: "read" },
  ])("messageStatus of message 5 with $receipts is $expected", ({ receipts, expected }) => {
    expect(messageStatus(msg(5, { senderId: ME }), receipts, ME)).toBe(expected);
  });
});
