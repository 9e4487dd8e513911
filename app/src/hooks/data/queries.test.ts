import type { Message } from "@vexo/shared";
import { QueryObserver } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import { applyIncomingToDori, keys, upsertMessage, type CachedChats, type CachedHistory } from "@/cache";
import { DORI, ME, freshClient, msg, summary } from "@/cache/cache-fixture";
import { chatsQuery, messagesQuery, type DataDeps } from "./queries";

// What the list rows are drawn from keeps its objects through the cache's writes: a message that
// arrives in an open chat is new, and every other message and chat is the object it was, so the
// rows drawn from them are not drawn again.

const opener = { open: async (message: Message) => message };

function deps(history: Message[], chats = [summary()]): DataDeps {
  const answer = <T>(value: T) => Promise.resolve(value);
  return {
    e2ee: opener,
    api: {
      chats: {
        list: () => answer({ chats }),
        get: () => Promise.reject(new Error("not asked here")),
        history: () => answer({ items: history, nextCursor: null }),
        receipts: () => answer({ receipts: [] }),
      },
    },
  };
}

describe("the queries' own writes", () => {
  it("keep every message of the open chat's newest page as it was when one arrives on top", async () => {
    const client = freshClient();
    const query = messagesQuery(deps([msg(3), msg(2), msg(1)]), DORI);
    await client.fetchInfiniteQuery(query);
    // The query lives on as the list keeps it, with its options.
    const observed = client.getQueryCache().find({ queryKey: keys.messages(DORI) })!;
    const before = client.getQueryData<CachedHistory>(keys.messages(DORI))!.pages[0]!.items;
    upsertMessage(client, msg(4));
    expect(observed.options.structuralSharing).toBeTypeOf("function");
    const after = client.getQueryData<CachedHistory>(keys.messages(DORI))!.pages[0]!.items;
    expect(after.map((m) => m.body)).toEqual(["m4", "m3", "m2", "m1"]);
    expect(after.slice(1).every((m, i) => m === before[i])).toBe(true);
  });

  it("keep every other chat of the list as it was when one moves to the top", async () => {
    const client = freshClient();
    const chats = [summary({ id: "a" }), summary({ id: "b" }), summary({ id: DORI, lastMessage: null })];
    await client.fetchQuery(chatsQuery(deps([], chats)));
    const before = client.getQueryData<CachedChats>(keys.chats)!.chats;
    applyIncomingToDori(client, msg(9, { createdAt: "2099-01-01T00:00:00.000Z" }), { meId: ME, countAsUnread: true });
    const after = client.getQueryData<CachedChats>(keys.chats)!.chats;
    expect(after.map((c) => c.id)).toEqual([DORI, "a", "b"]);
    expect(after[1]).toBe(before[0]);
    expect(after[2]).toBe(before[1]);
  });
});

describe("what the hooks select of the chat list", () => {
  it("keeps its chats as they were when one moves to the top, and follows the one that changed", async () => {
    const client = freshClient();
    const chats = [summary({ id: "a" }), summary({ id: "b" }), summary({ id: DORI, lastMessage: null })];
    const query = chatsQuery(deps([], chats));
    await client.fetchQuery(query);
    const list = new QueryObserver(client, { ...query, select: (data: CachedChats) => data.chats });
    const one = new QueryObserver(client, { ...query, select: (data: CachedChats) => data.chats.find((chat) => chat.id === DORI) });
    const stop = [list.subscribe(() => undefined), one.subscribe(() => undefined)];
    const before = list.getCurrentResult().data!;
    applyIncomingToDori(client, msg(9, { createdAt: "2099-01-01T00:00:00.000Z" }), { meId: ME, countAsUnread: true });
    const after = list.getCurrentResult().data!;
    expect(after.map((c) => c.id)).toEqual([DORI, "a", "b"]);
    expect([after[1], after[2]]).toEqual([before[0], before[1]]);
    expect(after[1]).toBe(before[0]);
    expect(one.getCurrentResult().data?.unreadCount).toBe(chats[2]!.unreadCount + 1);
    expect(one.getCurrentResult().data?.lastMessage?.body).toBe("m9");
    stop.forEach((unsubscribe) => unsubscribe());
  });
});
