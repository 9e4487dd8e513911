// @vitest-environment node
// libsodium checks inputs against its own realm's Uint8Array; nothing here needs a DOM.
import type { DoriSummary, Message, Presence } from "@vexo/shared";
import { PINNED_CHATS_MAX } from "@vexo/shared/constants";
import { InfiniteQueryObserver, QueryClient } from "@tanstack/react-query";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import { keys, patchDori, type CachedChats } from "@/cache";
import { LocalDb } from "@/db";
import { createE2ee } from "@/e2ee";
import { ApiClient, createApi } from "@/lib/api";
import { isMuted, MUTE_FOREVER, updateMyDori } from "@/lib/dori-actions";
import { fetchHttp, memoryStore } from "@/lib/testing/test-platform";
import type { HttpRequest } from "@/platform";
import { useToasts } from "@/ui/toast";
import { createPresenceBatcher } from "./presence-batch";
import { chatsQuery, doriDetailsQuery, messagesQuery, receiptsQuery } from "./queries";

type Server = Awaited<ReturnType<typeof startTestServer>>;
type Account = ReturnType<typeof seededAccount>;

afterEach(() => useToasts.setState({ toasts: [] }));

/** One signed-in installation with its key pair registered, over its own query cache. */
async function device(server: Server, account: Account, deviceId: string) {
  const requests: HttpRequest[] = [];
  const client = new ApiClient(server.url, fetchHttp({ offline: false, requests }));
  const token = server.control.signIn(account.me.id, { deviceId }).tokens.accessToken;
  client.setTokenProvider({ getAccessToken: async () => token, onUnauthorized: async () => null });
  const api = createApi(client);
  const db = new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange });
  const e2ee = createE2ee({ api, store: memoryStore().store, db, deviceId: () => deviceId });
  await e2ee.init();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const paths = () => requests.map((r) => r.url.replace(server.url, ""));
  return { account, api, e2ee, queryClient, requests, paths };
}
type Device = Awaited<ReturnType<typeof device>>;

async function sendSealed(from: Device, doriId: string, text: string): Promise<Message> {
  const clientMsgId = crypto.randomUUID();
  const envelopes = await from.e2ee.seal(doriId, clientMsgId, from.account.me.id, { v: 1, text });
  return (await from.api.chats.send(doriId, { clientMsgId, attachmentIds: [], envelopes }))!;
}

const forbidden = { kind: "status", status: 403, code: "forbidden", message: "not a member" } as const;

async function twoPeople() {
  const server = await startTestServer();
  const anna = seededAccount(server, "Анна");
  const boris = seededAccount(server, "Борис");
  const a = await device(server, anna, "anna-laptop");
  const b = await device(server, boris, "boris-laptop");
  return { server, anna, boris, a, b };
}

const listed = (d: Device) => d.queryClient.getQueryData<CachedChats>(keys.chats)?.chats ?? [];

describe("the chat list", () => {
  it("still lists a chat whose device keys answer 403, its last message without a body, and opens it later", async () => {
    const { server, anna, boris, a, b } = await twoPeople();
    const direct = (await a.api.chats.create({ type: "direct", userId: boris.me.id }))!;
    const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Друзья" });
    server.control.seedMessage({ doriId: group.id, senderId: anna.me.id, body: "открытый текст" });
    const sealed = await sendSealed(a, direct.id, "тайна");

    server.control.failNext("keys.forDori", forbidden, 10);
    const first = await b.queryClient.fetchQuery(chatsQuery(b));
    expect(first.chats.map((c) => c.id).sort()).toEqual([direct.id, group.id].sort());
    const byId = (list: DoriSummary[], id: string) => list.find((c) => c.id === id)!;
    expect(byId(first.chats, direct.id).lastMessage).toMatchObject({ id: sealed.id, kind: "encrypted", body: null });
    expect(byId(first.chats, group.id).lastMessage?.body).toBe("открытый текст");
    expect(b.paths()).toContain(`/v1/chats/${direct.id}/devices/keys`);

    // Nothing of the failure is remembered: the next fetch opens it.
    server.control.clearSwitches();
    await b.queryClient.invalidateQueries({ queryKey: keys.chats });
    const again = await b.queryClient.fetchQuery(chatsQuery(b));
    expect(byId(again.chats, direct.id).lastMessage?.body).toBe("тайна");
  });

  it("keeps the server's order and the summaries' fields", async () => {
    const { server, anna, boris, b } = await twoPeople();
    const older = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Старая" });
    const newer = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Новая" });
    server.control.seedMessage({ doriId: older.id, senderId: anna.me.id, body: "свежее" });
    const { chats } = await b.queryClient.fetchQuery(chatsQuery(b));
    const served = (await b.api.chats.list())!.chats;
    expect(chats.map((c) => c.id)).toEqual(served.map((c) => c.id));
    expect(chats.find((c) => c.id === older.id)).toMatchObject({ title: "Старая", unreadCount: 1, role: "member" });
    expect(chats.some((c) => c.id === newer.id)).toBe(true);
  });
});

describe("a chat's history", () => {
  it("pages 50 at a time, older pages by the server's cursor, and ends where the cursor does", async () => {
    const { server, anna, boris, b } = await twoPeople();
    const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Много" });
    const seeded: string[] = [];
    for (let i = 0; i < 120; i++) seeded.push(server.control.seedMessage({ doriId: group.id, senderId: anna.me.id, body: `№${i}` }).id);

    const observer = new InfiniteQueryObserver(b.queryClient, messagesQuery(b, group.id));
    const stop = observer.subscribe(() => {});
    try {
      await vi.waitFor(() => expect(observer.getCurrentResult().isSuccess).toBe(true));
      expect(observer.getCurrentResult().hasNextPage).toBe(true);
      await observer.fetchNextPage();
      const afterTwo = await observer.fetchNextPage();
      expect(afterTwo.hasNextPage).toBe(false);
      const pages = afterTwo.data!.pages;
      expect(pages.map((p) => p.items.length)).toEqual([50, 50, 20]);
      expect(pages.flatMap((p) => p.items.map((m) => m.id))).toEqual([...seeded].reverse());
      expect(pages.map((p) => p.nextCursor)).toEqual([pages[0]!.items[49]!.id, pages[1]!.items[49]!.id, null]);

      const asked = b.paths().filter((p) => p.startsWith(`/v1/chats/${group.id}/messages`));
      expect(asked).toEqual([
        `/v1/chats/${group.id}/messages?limit=50`,
        `/v1/chats/${group.id}/messages?before=${pages[0]!.nextCursor}&limit=50`,
        `/v1/chats/${group.id}/messages?before=${pages[1]!.nextCursor}&limit=50`,
      ]);
      // With nothing older, asking again fetches nothing.
      await observer.fetchNextPage();
      expect(b.paths().filter((p) => p.includes("/messages")).length).toBe(3);
      // A history never goes stale by age: a second observer reads the cache.
      expect(b.queryClient.getQueryState(keys.messages(group.id))?.isInvalidated).toBe(false);
      expect(observer.getCurrentResult().isStale).toBe(false);
    } finally {
      stop();
    }
  });

  it("keeps a page whose device keys cannot be fetched, each unopened message without a body", async () => {
    const { server, boris, a, b } = await twoPeople();
    const direct = (await a.api.chats.create({ type: "direct", userId: boris.me.id }))!;
    const one = await sendSealed(a, direct.id, "первое");
    const two = await sendSealed(a, direct.id, "второе");
    server.control.failNext("keys.forDori", forbidden, 10);
    const history = await b.queryClient.fetchInfiniteQuery(messagesQuery(b, direct.id));
    expect(history.pages[0]!.items.map((m) => [m.id, m.body])).toEqual([
      [two.id, null],
      [one.id, null],
    ]);
    server.control.clearSwitches();
    const reloaded = await b.queryClient.fetchInfiniteQuery({ ...messagesQuery(b, direct.id), staleTime: 0 });
    expect(reloaded.pages[0]!.items.map((m) => m.body)).toEqual(["второе", "первое"]);
  });
});

it("reads receipts and details under their keys", async () => {
  const { server, anna, boris, b } = await twoPeople();
  const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Друзья" });
  const receipts = await b.queryClient.fetchQuery(receiptsQuery(b, group.id));
  expect(receipts.receipts.map((r) => r.userId).sort()).toEqual([anna.me.id, boris.me.id].sort());
  const details = await b.queryClient.fetchQuery(doriDetailsQuery(b, group.id));
  expect(details).toMatchObject({ id: group.id, title: "Друзья" });
  expect(details.members).toHaveLength(2);
  expect(b.queryClient.getQueryData(keys.dori(group.id))).toEqual(details);
});

describe("updateMyDori", () => {
  async function pinnedToTheLimit() {
    const { server, anna, boris, a, b } = await twoPeople();
    const ids: string[] = [];
    for (let i = 0; i <= PINNED_CHATS_MAX; i++) {
      ids.push(server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: `Группа ${i}` }).id);
    }
    for (const id of ids.slice(0, PINNED_CHATS_MAX)) await b.api.chats.updateMine(id, { pinned: true });
    await b.queryClient.fetchQuery(chatsQuery(b));
    const last = listed(b).find((c) => c.id === ids[PINNED_CHATS_MAX])!;
    return { server, anna, a, b, last };
  }

  it("shows a pin at once, then puts the chat back exactly as passed and toasts when the server refuses", async () => {
    const { server, b, last } = await pinnedToTheLimit();
    await b.queryClient.fetchQuery(doriDetailsQuery(b, last.id));
    const orderBefore = listed(b).map((c) => c.id);
    server.control.delay("chats.updateMine", 100);

    const done = updateMyDori(last, { pinned: true }, b);
    expect(listed(b)[0]).toMatchObject({ id: last.id, pinnedAt: expect.any(String) });
    expect(b.queryClient.getQueryData<DoriSummary>(keys.dori(last.id))?.pinnedAt).not.toBeNull();
    // An event changes the chat meanwhile; the refusal still restores the caller's record.
    patchDori(b.queryClient, last.id, (s) => ({ ...s, unreadCount: 7 }));
    await expect(done).resolves.toBeUndefined();

    expect(listed(b).find((c) => c.id === last.id)).toEqual(last);
    expect(listed(b).map((c) => c.id)).toEqual(orderBefore);
    expect(b.queryClient.getQueryData<DoriSummary>(keys.dori(last.id))).toMatchObject({ pinnedAt: null, unreadCount: last.unreadCount });
    expect(useToasts.getState().toasts).toEqual([
      expect.objectContaining({ message: "Можно закрепить не больше 15 чатов", tone: "error" }),
    ]);
    const body = b.requests.filter((r) => r.method === "PATCH").at(-1)?.body;
    expect(JSON.parse(body!)).toEqual({ pinned: true });
  });

  it("never rejects, also when the server cannot be reached", async () => {
    const { server, b, last } = await pinnedToTheLimit();
    server.control.failNext("chats.updateMine", { kind: "drop" });
    await expect(updateMyDori(last, { markedUnread: true }, b)).resolves.toBeUndefined();
    expect(listed(b).find((c) => c.id === last.id)).toEqual(last);
    expect(useToasts.getState().toasts.map((t) => t.message)).toEqual(["Нет соединения с сервером"]);
  });

  it("keeps an existing pin's time, and takes the server's answer for the chat", async () => {
    const { b, last } = await pinnedToTheLimit();
    const pinned = listed(b).find((c) => c.pinnedAt !== null)!;
    const done = updateMyDori(pinned, { pinned: true, mutedUntil: MUTE_FOREVER }, b);
    expect(listed(b).find((c) => c.id === pinned.id)).toMatchObject({ pinnedAt: pinned.pinnedAt, mutedUntil: MUTE_FOREVER });
    await done;
    const served = (await b.api.chats.list())!.chats.find((c) => c.id === pinned.id)!;
    expect(listed(b).find((c) => c.id === pinned.id)).toEqual(served);
    expect(served).toMatchObject({ pinnedAt: pinned.pinnedAt, mutedUntil: MUTE_FOREVER });
    expect(isMuted(served)).toBe(true);

    await updateMyDori(last, { archived: true }, b);
    expect(listed(b).find((c) => c.id === last.id)?.archivedAt).not.toBeNull();
    await updateMyDori(pinned, { pinned: false, mutedUntil: null }, b);
    expect(listed(b).find((c) => c.id === pinned.id)).toMatchObject({ pinnedAt: null, mutedUntil: null });
    expect(useToasts.getState().toasts).toEqual([]);
  });

  it("keeps an encrypted chat's last message readable after the server's answer replaces the chat", async () => {
    const { boris, a, b } = await twoPeople();
    const direct = (await a.api.chats.create({ type: "direct", userId: boris.me.id }))!;
    await sendSealed(a, direct.id, "тайна");
    await b.queryClient.fetchQuery(chatsQuery(b));
    const chat = listed(b).find((c) => c.id === direct.id)!;
    expect(chat.lastMessage?.body).toBe("тайна");
    await updateMyDori(chat, { pinned: true }, b);
    expect(listed(b).find((c) => c.id === direct.id)).toMatchObject({ pinnedAt: expect.any(String), lastMessage: { body: "тайна" } });
  });
});

describe("presence, batched", () => {
  it("asks once for every user wanted in one tick, in pieces of a hundred, and ignores a failure", async () => {
    const { server, b } = await twoPeople();
    const users = Array.from({ length: 150 }, (_, i) => server.control.seedUser({ phone: `+7912555${String(i).padStart(4, "0")}`, displayName: `U${i}` }));
    const applied: Presence[] = [];
    const batcher = createPresenceBatcher({
      fetch: (ids) => b.api.users.presence(ids),
      apply: (list) => applied.push(...list),
    });
    const presenceCalls = () => b.requests.filter((r) => r.url.includes("/v1/presence"));

    for (const user of users.slice(0, 3)) batcher.request(user.id);
    batcher.request(users[0]!.id);
    await vi.waitFor(() => expect(applied).toHaveLength(3));
    expect(presenceCalls()).toHaveLength(1);
    expect(new URL(presenceCalls()[0]!.url).searchParams.get("userIds")!.split(",")).toEqual(users.slice(0, 3).map((u) => u.id));
    expect(applied.every((p) => p.online === false)).toBe(true);

    applied.length = 0;
    for (const user of users) batcher.request(user.id);
    await vi.waitFor(() => expect(applied).toHaveLength(150));
    expect(presenceCalls().slice(1).map((r) => new URL(r.url).searchParams.get("userIds")!.split(",").length)).toEqual([100, 50]);

    applied.length = 0;
    server.control.failNext("users.presence", { kind: "status", status: 500, code: "internal", message: "boom" });
    batcher.request(users[0]!.id);
    await vi.waitFor(() => expect(presenceCalls()).toHaveLength(4));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(applied).toEqual([]);
  });
});
