// @vitest-environment node
import type { Message, ServerEvent } from "@vexo/shared";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededAccount, startTestServer } from "../../../devserver/src/testing/harness";
import { keys, type CachedChats, type CachedHistory, type CachedReceipts } from "@/cache";
import { freshClient } from "@/cache/cache-fixture";
import { LocalDb } from "@/db";
import { ApiClient, createApi } from "@/lib/api";
import { RealtimeClient } from "@/lib/realtime";
import { connectWs, fetchHttp } from "@/lib/testing/test-platform";
import { Outbox } from "@/outbox";
import { createOutboxStore } from "@/stores/outbox";
import { createEventDispatcher } from "./event-dispatcher";

type Server = Awaited<ReturnType<typeof startTestServer>>;

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

/** One signed-in page: REST, socket, outbox and dispatcher over its own query cache. */
function signedInPage(server: Server, name: string, opts: { active?: () => string | null } = {}) {
  const account = seededAccount(server, name);
  const qc = freshClient();
  const client = new ApiClient(server.url, fetchHttp({ offline: false, requests: [] }));
  client.setTokenProvider({ getAccessToken: async () => account.token, onUnauthorized: async () => null });
  const api = createApi(client);
  const typing = new Map<string, Map<string, number>>();
  const events: ServerEvent[] = [];
  let dispatcher: ReturnType<typeof createEventDispatcher> | undefined;
  const realtime = new RealtimeClient({
    url: server.wsUrl,
    platform: { connectSocket: (url, handlers) => connectWs(url, handlers) },
    getToken: async () => account.token,
    refreshToken: async () => account.token,
    onEvent: (event) => {
      events.push(event);
      dispatcher?.handleEvent(event);
    },
    onStatus: (status) => {
      if (status === "online") void dispatcher?.resync();
    },
    onAuthFailure: () => {},
    random: () => 0,
  });
  const store = createOutboxStore();
  const outbox = new Outbox({
    db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
    api,
    realtime,
    store,
    onSent: () => undefined,
  });
  dispatcher = createEventDispatcher({
    queryClient: qc,
    me: () => ({ id: account.me.id }),
    e2ee: { open: async (m: Message) => m, openAll: async (ms: Message[]) => ms },
    outbox,
    realtime,
    api,
    typing: {
      setTyping: (d, u) => typing.set(d, new Map(typing.get(d)).set(u, Date.now() + 5000)),
      clearTyping: (d, u) => typing.get(d)?.delete(u),
      setPresence: () => undefined,
    },
    ui: { activeDoriId: opts.active ?? (() => null), closeDori: () => undefined },
    hasFocus: () => true,
    settings: () => ({ incognito: false, messageSound: false, notifications: false, messagePreview: false }),
    playTone: () => undefined,
    showNotification: async () => undefined,
    signOutLocally: async () => undefined,
    applyAppConfig: () => undefined,
    handleCallEvent: () => undefined,
  });
  stops.push(() => realtime.stop());
  return { account, qc, api, realtime, outbox, store, dispatcher, typing, events };
}

async function online(...pages: { realtime: RealtimeClient }[]) {
  for (const p of pages) p.realtime.start();
  await vi.waitFor(() => pages.forEach((p) => expect(p.realtime.current).toBe("online")), { timeout: 3000 });
}

/** A plain (not end-to-end encrypted) chat of the two, with each side's caches loaded. */
async function sharedChat(a: ReturnType<typeof signedInPage>, b: ReturnType<typeof signedInPage>) {
  const chat = (await a.api.chats.create({ type: "group", title: "Двое", memberIds: [b.account.me.id] }))!;
  expect(chat.isE2ee).toBe(false);
  for (const p of [a, b]) {
    p.qc.setQueryData<CachedChats>(keys.chats, await p.api.chats.list());
    p.qc.setQueryData<CachedHistory>(keys.messages(chat.id), { pages: [(await p.api.chats.history(chat.id, { limit: 50 }))!], pageParams: [null] });
    p.qc.setQueryData<CachedReceipts>(keys.receipts(chat.id), await p.api.chats.receipts(chat.id));
  }
  return chat.id;
}

const history = (p: { qc: ReturnType<typeof freshClient> }, doriId: string) =>
  p.qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pages.flatMap((pg) => pg.items.filter((m) => m.kind !== "system").map((m) => m.body));

describe("event dispatch between two signed-in users", () => {
  it("delivers a message into the other's cache, reports delivery back and then the read mark", async () => {
    const server = await startTestServer();
    const a = signedInPage(server, "Анна");
    let bActive: string | null = null;
    const b = signedInPage(server, "Борис", { active: () => bActive });
    await online(a, b);
    const dori = await sharedChat(a, b);

    const unreadBefore = b.qc.getQueryData<CachedChats>(keys.chats)!.chats.find((c) => c.id === dori)!.unreadCount;
    await a.outbox.enqueue(dori, "привет, Борис");
    await vi.waitFor(() => expect(history(b, dori)).toEqual(["привет, Борис"]), { timeout: 3000 });
    await vi.waitFor(() => expect(a.store.getState().items).toEqual([]));
    const sent = b.qc.getQueryData<CachedHistory>(keys.messages(dori))!.pages[0]!.items.find((m) => m.kind !== "system")!;
    const summary = () => b.qc.getQueryData<CachedChats>(keys.chats)!.chats.find((c) => c.id === dori)!;
    expect(summary().unreadCount).toBe(unreadBefore + 1);

    const receiptOfB = () => a.qc.getQueryData<CachedReceipts>(keys.receipts(dori))?.receipts.find((r) => r.userId === b.account.me.id);
    await vi.waitFor(() => expect(receiptOfB()?.lastDeliveredId).toBe(sent.id), { timeout: 3000 });

    bActive = dori;
    b.dispatcher.markRead(dori);
    await vi.waitFor(() => expect(receiptOfB()?.lastReadId).toBe(sent.id), { timeout: 3000 });
    expect(summary().unreadCount).toBe(0);
  });

  it("shows the other's typing with its five-second expiry", async () => {
    const server = await startTestServer();
    const a = signedInPage(server, "Анна");
    const b = signedInPage(server, "Борис");
    await online(a, b);
    const dori = await sharedChat(a, b);
    expect(a.realtime.send({ type: "typing", doriId: dori })).toBe(true);
    await vi.waitFor(() => expect([...(b.typing.get(dori)?.keys() ?? [])]).toEqual([a.account.me.id]), { timeout: 3000 });
    const expiry = b.typing.get(dori)!.get(a.account.me.id)!;
    expect(expiry - Date.now()).toBeGreaterThan(4000);
    expect(expiry - Date.now()).toBeLessThanOrEqual(5000);
  });

  it("catches up the open chat with what arrived while the connection was down", async () => {
    const server = await startTestServer();
    const a = signedInPage(server, "Анна");
    let bActive: string | null = null;
    const b = signedInPage(server, "Борис", { active: () => bActive });
    await online(a, b);
    const dori = await sharedChat(a, b);
    await a.outbox.enqueue(dori, "до обрыва");
    await vi.waitFor(() => expect(history(b, dori)).toEqual(["до обрыва"]), { timeout: 3000 });

    b.realtime.stop();
    for (const text of ["раз", "два", "три"]) await a.outbox.enqueue(dori, text);
    await vi.waitFor(() => expect(a.store.getState().items).toEqual([]), { timeout: 3000 });
    expect(history(b, dori)).toEqual(["до обрыва"]);

    bActive = dori;
    await online(b);
    await vi.waitFor(() => expect(history(b, dori)).toEqual(["три", "два", "раз", "до обрыва"]), { timeout: 3000 });
  });
});
