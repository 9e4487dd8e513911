import { describe, expect, it } from "vitest";
import { msg, page, summary } from "./cache-fixture";
import type { CachedChats, CachedHistory, HistoryPage } from "./keys";
import { shareChats, shareHistory } from "./share-by-id";

const history = (pages: HistoryPage[]): CachedHistory => ({
  pages,
  pageParams: pages.map((_, i) => (i === 0 ? null : (pages[i - 1]?.nextCursor ?? null))),
});

/** A copy with every message a new object, alike to the old one: what a re-read answers. */
const reread = (pages: HistoryPage[]) => pages.map((p) => ({ ...p, items: p.items.map((m) => structuredClone(m)) }));

describe("shareHistory", () => {
  it.each<{ name: string; next: (old: HistoryPage[]) => HistoryPage[]; kept: number[]; fresh: number[] }>([
    {
      name: "a message on top of the newest page leaves every other message the object it was",
      next: ([first, ...rest]) => [{ ...first!, items: [msg(9), ...first!.items] }, ...rest],
      kept: [5, 4, 3, 2, 1],
      fresh: [9],
    },
    {
      name: "an edit makes that message alone a new object, where it shifted too",
      next: ([first, ...rest]) => [{ ...first!, items: [msg(9), msg(5, { body: "edited" }), ...first!.items.slice(1)] }, ...rest],
      kept: [4, 3, 2, 1],
      fresh: [9, 5],
    },
    {
      name: "a re-read of the whole history keeps every message that did not change",
      next: (old) => reread(old),
      kept: [5, 4, 3, 2, 1],
      fresh: [],
    },
    {
      name: "messages cut off into a page of their own stay the objects they were",
      next: ([first, ...rest]) => [{ items: [msg(9), first!.items[0]!], nextCursor: msg(5).id }, { items: first!.items.slice(1), nextCursor: first!.nextCursor }, ...rest],
      kept: [5, 4, 3, 2, 1],
      fresh: [9],
    },
  ])("$name", ({ next, kept, fresh }) => {
    const old = history([page([5, 4, 3], msg(3).id), page([2, 1])]);
    const oldById = new Map(old.pages.flatMap((p) => p.items).map((m) => [m.id, m]));
    const shared = shareHistory(old, history(next(old.pages)));
    const byId = new Map(shared.pages.flatMap((p) => p.items).map((m) => [m.id, m]));
    expect(kept.filter((n) => byId.get(msg(n).id) !== oldById.get(msg(n).id))).toEqual([]);
    expect(fresh.filter((n) => byId.get(msg(n).id) === undefined || byId.get(msg(n).id) === oldById.get(msg(n).id))).toEqual([]);
    // What was changed is there as it came, and nothing else moved.
    expect(shared.pages.map((p) => p.items.map((m) => m.body))).toEqual(next(old.pages).map((p) => p.items.map((m) => m.body)));
  });

  it("keeps a page that did not change as its object, and the old history when nothing did", () => {
    const old = history([page([5, 4, 3], msg(3).id), page([2, 1])]);
    const added = shareHistory(old, history([{ ...old.pages[0]!, items: [msg(9), ...old.pages[0]!.items] }, old.pages[1]!]));
    expect(added.pages[1]).toBe(old.pages[1]);
    expect(shareHistory(old, history(reread(old.pages)))).toBe(old);
  });

  it("passes a released page through untouched", () => {
    const released: HistoryPage = { items: [], nextCursor: null, released: { count: 2, newest: msg(2), oldest: msg(1), packed: new Uint8Array([1]) } };
    const old = history([page([5, 4, 3], msg(3).id), released]);
    const shared = shareHistory(old, history([{ ...old.pages[0]!, items: [msg(9), ...old.pages[0]!.items] }, released]));
    expect(shared.pages[1]).toBe(released);
  });

  it("takes a first history as it comes", () => {
    const next = history([page([1])]);
    expect(shareHistory(undefined, next)).toBe(next);
  });
});

describe("shareChats", () => {
  const list = (...chats: CachedChats["chats"]): CachedChats => ({ chats });
  const a = summary({ id: "a", title: "А" });
  const b = summary({ id: "b", title: "Б" });
  const c = summary({ id: "c", title: "В" });

  it("keeps every chat that did not change as its object when one moves to the top", () => {
    const moved = { ...structuredClone(c), unreadCount: 3 };
    const shared = shareChats(list(a, b, c), list(moved, structuredClone(a), structuredClone(b)));
    expect(shared.chats[0]).not.toBe(c);
    expect(shared.chats[0]).toEqual(moved);
    expect(shared.chats[1]).toBe(a);
    expect(shared.chats[2]).toBe(b);
  });

  it("answers the old list when a re-read brings nothing new", () => {
    const old = list(a, b);
    expect(shareChats(old, list(structuredClone(a), structuredClone(b)))).toBe(old);
  });

  it("drops a chat that left the list", () => {
    expect(shareChats(list(a, b, c), list(structuredClone(c), structuredClone(a))).chats).toEqual([c, a]);
  });
});
