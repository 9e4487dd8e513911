// @vitest-environment node
import { QueryClient } from "@tanstack/react-query";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { call, seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import type { DevServer } from "../../../../devserver/src/server";
import { shouldRetry } from "@/lib/query-client";
import { keys, type CachedChats, type CachedHistory } from "@/cache";
import { LocalDb, type OutboxItem } from "@/db";
import { E2ee, MemoryDecryptedTable } from "@/e2ee";
import { declineCall } from "@/lib/calls";
import { useCall } from "@/stores/call";
import { useOutbox } from "@/stores/outbox";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { initialUi, useUi } from "@/stores/ui";
import { SECURE_KEYS } from "../secure-keys";
import { REFRESH_KEY } from "../session";
import { ApiClient, createApi } from "../api";
import { fetchHttp, memoryBinding, memoryStore, testPlatform } from "../testing/test-platform";
import { createServices, ME_KEY, services, type Services } from "./create-services";

const initialSession = useSession.getState();

let running: Services | undefined;

afterEach(() => {
  running?.realtime.stop();
  running = undefined;
  useSession.setState(initialSession, true);
  useRealtime.setState({ status: "idle" });
  useOutbox.getState().load([]);
  useUi.getState().reset();
});

/** A message an earlier life of the page queued and never got out. */
const queuedItem = (doriId: string, body = "из прошлой жизни"): OutboxItem => ({
  clientMsgId: crypto.randomUUID(),
  doriId,
  body,
  createdAt: new Date().toISOString(),
  status: "pending",
});

async function page(server: DevServer, stored: Record<string, string> = {}, boundTo: string | null = server.url) {
  const secure = memoryStore(stored);
  const host = testPlatform(secure.store);
  const queryClient = new QueryClient();
  const db = new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange });
  const binding = memoryBinding(boundTo);
  const built = createServices(host.platform, queryClient, {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    db,
    deviceId: () => "device-under-test",
    binding,
    random: () => 0,
  });
  running = built;
  return { services: built, secure, host, queryClient, db, binding };
}

const hasDeviceKeys = (secure: { values: Map<string, string> }) =>
  secure.values.has(SECURE_KEYS.e2eeSecretKey) && secure.values.has(SECURE_KEYS.e2eePublicKey);

const status = () => useSession.getState().status;
const online = () => vi.waitFor(() => expect(useRealtime.getState().status).toBe("online"), { timeout: 3000 });

describe("bootstrap", () => {
  it("ends signed out without a request when no token is stored", async () => {
    const server = await startTestServer();
    const p = await page(server);
    await p.services.bootstrap();
    expect(status()).toBe("signedOut");
    expect(useSession.getState().signedOutReason).toBeNull();
    expect(p.host.network.requests).toEqual([]);
  });

  it("renews the stored token, loads the account and goes online", async () => {
    const server = await startTestServer();
    const { me, tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    await p.services.bootstrap();
    expect(status()).toBe("ready");
    expect(useSession.getState().me?.id).toBe(me.id);
    expect(p.queryClient.getQueryData(ME_KEY)).toMatchObject({ id: me.id });
    const paths = p.host.network.requests.map((r) => r.url.replace(server.url, ""));
    expect(paths.slice(0, 2)).toEqual(["/v1/auth/refresh", "/v1/me"]);
    expect(p.secure.values.get(REFRESH_KEY)).not.toBe(tokens.refreshToken);
    expect(hasDeviceKeys(p.secure)).toBe(true);
    expect(p.services.e2ee.keyId).not.toBeNull();
    await online();
  });

  it("sends what an earlier page life queued, once, after the boot", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const friend = server.control.seedUser({ phone: "+79120000998", displayName: "Борис" });
    const chat = server.control.seedChat({ type: "group", ownerId: account.me.id, memberIds: [friend.id], title: "Друзья" });
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    const item = queuedItem(chat.id);
    await (await p.db.tables()).outbox.put(item);
    await p.services.bootstrap();
    await vi.waitFor(async () => expect(await (await p.db.tables()).outbox.count()).toBe(0), { timeout: 3000 });
    const history = await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: account.token });
    const sent = (history.body as { items: { clientMsgId: string; body: string | null }[] }).items;
    expect(sent.filter((m) => m.clientMsgId === item.clientMsgId)).toEqual([
      expect.objectContaining({ body: "из прошлой жизни" }),
    ]);
    expect(useOutbox.getState().items).toEqual([]);
  });

  it("goes to onboarding when the account has no user name", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Без имени");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    await p.services.bootstrap();
    expect(status()).toBe("onboarding");
  });

  it("keeps everything through a network failure and opens one socket after a retry", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    p.host.network.offline = true;
    await expect(p.services.bootstrap()).rejects.toMatchObject({ code: "network", status: 0 });
    expect(status()).toBe("booting");
    expect(p.secure.values.get(REFRESH_KEY)).toBe(tokens.refreshToken);
    expect(hasDeviceKeys(p.secure)).toBe(false);
    p.host.network.offline = false;
    await p.services.bootstrap();
    await p.services.bootstrap();
    expect(status()).toBe("ready");
    await online();
    expect(p.host.sockets).toHaveLength(1);
  });

  it("keeps the offline screen when the secure store cannot be read", async () => {
    const server = await startTestServer();
    const p = await page(server, { [REFRESH_KEY]: "stored" });
    p.secure.fail.add("get");
    await expect(p.services.bootstrap()).rejects.toThrow("keychain is locked");
    expect(status()).toBe("booting");
  });

  it.each([
    { name: "a 503 on the account", op: "me.get", fault: { kind: "status", status: 503, code: "internal", message: "down" } },
    { name: "a 500 on the renewal", op: "auth.refresh", fault: { kind: "status", status: 500, code: "internal", message: "down" } },
  ] as const)("treats $name as passing: nothing is cleared", async ({ op, fault }) => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    server.control.failNext(op, fault);
    await expect(p.services.bootstrap()).rejects.toMatchObject({ status: fault.status });
    expect(status()).toBe("booting");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(true);
    expect(hasDeviceKeys(p.secure)).toBe(false);
  });

  it("signs out locally when the account answers 404", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken, [SECURE_KEYS.e2eeSecretKey]: "x", [SECURE_KEYS.e2eePublicKey]: "y" });
    await (await p.db.tables()).outbox.put(queuedItem(crypto.randomUUID()));
    server.control.failNext("me.get", { kind: "status", status: 404, code: "not_found", message: "gone" });
    await p.services.bootstrap();
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.secure.values.has(SECURE_KEYS.e2eeSecretKey)).toBe(false);
    expect(await (await p.db.tables()).outbox.count()).toBe(0);
  });

  it("keeps the server's reason when the renewal is refused", async () => {
    const server = await startTestServer();
    const p = await page(server, { [REFRESH_KEY]: "a-token-the-server-never-issued" });
    await p.services.bootstrap();
    await vi.waitFor(() => expect(status()).toBe("signedOut"));
    expect(useSession.getState().signedOutReason).not.toBeNull();
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
  });

  it.each([
    { name: "another server", boundTo: "http://127.0.0.1:1" },
    { name: "no server", boundTo: null },
  ])("never sends a token recorded for $name, and clears what it left", async ({ boundTo }) => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken, [SECURE_KEYS.e2eeSecretKey]: "x" }, boundTo);
    await (await p.db.tables()).outbox.put(queuedItem(crypto.randomUUID()));
    await p.services.bootstrap();
    expect(p.host.network.requests).toEqual([]);
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.secure.values.has(SECURE_KEYS.e2eeSecretKey)).toBe(false);
    expect(await (await p.db.tables()).outbox.count()).toBe(0);
  });
});

describe("signing out", () => {
  async function signedIn() {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    return { server, account, p };
  }

  it("clears the token, caches, outbox, keys and stops the socket, even with the server gone", async () => {
    const { p } = await signedIn();
    p.host.network.offline = true;
    await p.services.outbox.enqueue(crypto.randomUUID(), "не успело уйти");
    await p.services.signOut();
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.binding.value).toBeNull();
    expect(p.queryClient.getQueryData(ME_KEY)).toBeUndefined();
    expect(await (await p.db.tables()).outbox.count()).toBe(0);
    expect(await (await p.db.tables()).decrypted.count()).toBe(0);
    expect(hasDeviceKeys(p.secure)).toBe(false);
    expect(p.services.e2ee.keyId).toBeNull();
    expect(p.services.realtime.current).toBe("idle");
  });

  it("ends the user's own sign-out with no reason, sending nothing with the token the logout revoked", async () => {
    const { p } = await signedIn();
    const sent: { call: string; token: string | undefined; status: number }[] = [];
    const http = p.host.platform.http;
    p.host.platform.http = async (request) => {
      const answer = await http(request);
      const call = `${request.method} ${new URL(request.url).pathname}`;
      sent.push({ call, token: request.headers?.Authorization, status: answer.status });
      return answer;
    };
    // Asked for while the logout is on its way: the session hands out no token for it any more.
    const late = vi.fn();
    // A view still on screen as the sign-out ends reads its data again, with the page's retries.
    let leftOver: Promise<unknown> = Promise.resolve();
    const stop = useSession.subscribe((state) => {
      if (state.status !== "signedOut") return;
      stop();
      const read = { queryKey: ["left-on-screen"], queryFn: () => p.services.api.me.get(), retry: shouldRetry, retryDelay: 20 };
      leftOver = p.queryClient.fetchQuery(read).catch(() => undefined);
    });
    const signingOut = p.services.signOut();
    void p.services.api.me.get().then(late, late);
    await signingOut;
    await leftOver;
    expect(status()).toBe("signedOut");
    expect(useSession.getState().signedOutReason).toBeNull();
    const logout = sent.findIndex((r) => r.call === "POST /v1/auth/logout");
    expect(sent[logout]!.status).toBe(204);
    expect(sent.slice(logout + 1).filter((r) => r.status === 401 || r.token === sent[logout]!.token)).toEqual([]);
    expect(late).toHaveBeenCalledWith(expect.objectContaining({ code: "unauthorized", message: "signed out" }));
    // Signed out, calls go as they do before a sign-in: without a token, not refused here.
    await expect(p.services.api.me.get()).rejects.toMatchObject({ status: 401 });
  });

  it("finishes signing out when the token cannot be deleted, and reports the failure", async () => {
    const { p } = await signedIn();
    p.secure.fail.add("delete");
    await expect(p.services.signOut()).rejects.toThrow("keychain is locked");
    expect(status()).toBe("signedOut");
    expect(await (await p.db.tables()).outbox.count()).toBe(0);
    // The token left behind is tied to no server: the next start will not sign in with it.
    expect(p.binding.value).toBeNull();
  });

  it("signs out with session_revoked when the session is ended elsewhere, and a later sign-out keeps it", async () => {
    const { server, account, p } = await signedIn();
    const other = server.control.signIn(account.me.id, { deviceId: "other-device" });
    const ended = await call(server, "DELETE", `/v1/auth/sessions/${account.sessionId}`, { token: other.tokens.accessToken });
    expect(ended.status).toBeLessThan(300);
    await vi.waitFor(() => expect(status()).toBe("signedOut"), { timeout: 3000 });
    expect(useSession.getState().signedOutReason).toBe("session_revoked");
    await p.services.signOut();
    expect(useSession.getState().signedOutReason).toBe("session_revoked");
  });

  it("adopts a sign-in and starts one socket however often it completes", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, {}, null);
    const result = { tokens: account.tokens, user: account.me, isNewUser: false, needsOnboarding: false };
    await p.services.completeSignIn(result);
    await p.services.completeSignIn(result);
    expect(status()).toBe("ready");
    expect(p.binding.value).toBe(server.url);
    await online();
    expect(p.host.sockets).toHaveLength(1);
  });
});

describe("the open chat", () => {
  async function withGroup() {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const friend = server.control.seedUser({ phone: "+79120000997", displayName: "Борис" });
    const chat = server.control.seedChat({ type: "group", ownerId: account.me.id, memberIds: [friend.id], title: "Друзья" });
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    return { server, account, friend, chat, p };
  }

  it("is caught up after a reconnection with what arrived while the socket was away", async () => {
    const { server, account, friend, chat, p } = await withGroup();
    server.control.seedMessage({ doriId: chat.id, senderId: friend.id, body: "до разрыва" });
    const history = (await p.services.api.chats.history(chat.id, { limit: 50 }))!;
    p.queryClient.setQueryData<CachedHistory>(keys.messages(chat.id), { pages: [history], pageParams: [null] });
    useUi.getState().openDori(chat.id);

    expect(server.control.dropSockets({ userId: account.me.id })).toBe(1);
    // Sent while no socket of the page is open: only the catch-up can bring it.
    server.control.seedMessage({ doriId: chat.id, senderId: friend.id, body: "пока не было связи" });
    await vi.waitFor(
      () => {
        const items = p.queryClient.getQueryData<CachedHistory>(keys.messages(chat.id))?.pages[0]?.items ?? [];
        expect(items.map((m) => m.body)).toEqual(["пока не было связи", "до разрыва"]);
      },
      { timeout: 3000 },
    );
  });

  it("closes when the chat is removed, and only then", async () => {
    const { server, account, chat, p } = await withGroup();
    useUi.getState().openDori(chat.id);
    server.control.push([account.me.id], { type: "dori.removed", doriId: "01900000-0000-7000-8000-000000000001" });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(useUi.getState().activeDoriId).toBe(chat.id);
    server.control.push([account.me.id], { type: "dori.removed", doriId: chat.id });
    await vi.waitFor(() => expect(useUi.getState().activeDoriId).toBeNull());
    expect(p.queryClient.getQueryData(keys.dori(chat.id))).toBeUndefined();
  });

  it("and every other view state go back to the start at sign-out", async () => {
    const { chat, p } = await withGroup();
    const ui = useUi.getState();
    ui.openDori(chat.id);
    ui.toggleInfo(true);
    ui.openSettings("devices");
    ui.setSearch("Бор");
    ui.jumpTo(chat.id, "01900000-0000-7000-8000-000000000002");
    await p.services.signOut();
    expect(useUi.getState()).toMatchObject(initialUi());
  });
});

describe("realtime against the server", () => {
  it("acknowledges a sent message and reconnects after the server drops the socket", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const friend = server.control.seedUser({ phone: "+79120000999", displayName: "Борис" });
    const chat = server.control.seedChat({ type: "group", ownerId: account.me.id, memberIds: [friend.id], title: "Друзья" });
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    const clientMsgId = crypto.randomUUID();
    const stored = await p.services.realtime.sendMessage(chat.id, { clientMsgId, body: "привет", attachmentIds: [] });
    expect(stored).toMatchObject({ doriId: chat.id, body: "привет", clientMsgId });

    server.control.delay("ws:message.send", 2000);
    await expect(
      p.services.realtime.sendMessage(chat.id, { clientMsgId: crypto.randomUUID(), body: "медленно", attachmentIds: [] }, 100),
    ).rejects.toMatchObject({ message: "ack timeout" });
    server.control.clearSwitches();

    expect(server.control.dropSockets({ userId: account.me.id })).toBe(1);
    await vi.waitFor(() => expect(useRealtime.getState().status).not.toBe("online"));
    await online();
    expect(p.host.sockets).toHaveLength(2);
  });
});

/** The other side of a direct chat: its own REST client and device identity, no page around it. */
async function peer(server: DevServer, name: string, device: string) {
  const account = seededAccount(server, name);
  const client = new ApiClient(server.url, fetchHttp({ offline: false, requests: [] }));
  client.setTokenProvider({ getAccessToken: async () => account.token, onUnauthorized: async () => null });
  const api = createApi(client);
  const e2ee = new E2ee({ api, store: memoryStore().store, decrypted: new MemoryDecryptedTable(), deviceId: () => device });
  await e2ee.init();
  return { account, api, e2ee };
}

describe("encrypted messages through the composition root", () => {
  async function directChat() {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const bob = await peer(server, "Борис", "bob-laptop");
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    const chat = (await p.services.api.chats.create({ type: "direct", userId: bob.account.me.id }))!;
    expect(chat.isE2ee).toBe(true);
    p.queryClient.setQueryData<CachedChats>(keys.chats, await p.services.api.chats.list());
    p.queryClient.setQueryData<CachedHistory>(keys.messages(chat.id), { pages: [{ items: [], nextCursor: null }], pageParams: [null] });
    return { server, account, bob, p, chat };
  }

  const history = (qc: QueryClient, doriId: string) =>
    qc.getQueryData<CachedHistory>(keys.messages(doriId))?.pages.flatMap((pg) => pg.items) ?? [];

  it("sends sealed through the outbox, shows its own text, and the peer opens it; the server holds no plaintext", async () => {
    const { server, bob, p, chat } = await directChat();
    await p.services.outbox.enqueue(chat.id, "тайна за семью печатями");
    await vi.waitFor(() => expect(history(p.queryClient, chat.id)).toHaveLength(1), { timeout: 3000 });
    const own = history(p.queryClient, chat.id)[0]!;
    expect(own).toMatchObject({ kind: "encrypted", body: "тайна за семью печатями" });
    expect(await (await p.db.tables()).outbox.count()).toBe(0);
    // What the page stored for itself is sealed too. The row is written behind the message's
    // arrival, so it is waited for rather than read at once.
    const decrypted = (await p.db.tables()).decrypted;
    await vi.waitFor(async () => expect(await decrypted.count()).toBe(1), { timeout: 3000 });
    const rows = await decrypted.toArray();
    expect(JSON.stringify(rows)).not.toContain("тайна");

    const raw = await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: bob.account.token });
    expect(JSON.stringify(raw.body)).not.toContain("тайна");
    const [stored] = (await bob.api.chats.history(chat.id, { limit: 10 }))!.items;
    expect(stored!.body).toBeNull();
    expect((await bob.e2ee.open(stored!)).body).toBe("тайна за семью печатями");
  });

  it("opens what the peer sends, answers delivered, and reads its own edit back", async () => {
    const { bob, p, chat } = await directChat();
    const clientMsgId = crypto.randomUUID();
    const envelopes = await bob.e2ee.seal(chat.id, clientMsgId, bob.account.me.id, { v: 1, text: "ответ Бориса" });
    const sent = (await bob.api.chats.send(chat.id, { clientMsgId, attachmentIds: [], envelopes }))!;
    await vi.waitFor(() => expect(history(p.queryClient, chat.id)).toEqual([expect.objectContaining({ id: sent.id, body: "ответ Бориса" })]), {
      timeout: 3000,
    });
    await vi.waitFor(
      async () => {
        const { receipts } = (await bob.api.chats.receipts(chat.id))!;
        expect(receipts.find((r) => r.userId !== bob.account.me.id)?.lastDeliveredId).toBe(sent.id);
      },
      { timeout: 3000 },
    );

    await p.services.outbox.enqueue(chat.id, "первая версия");
    await vi.waitFor(() => expect(history(p.queryClient, chat.id)).toHaveLength(2), { timeout: 3000 });
    const mine = history(p.queryClient, chat.id).find((m) => m.body === "первая версия")!;
    const edited = await p.services.editMessage(mine, "вторая версия");
    expect(edited.body).toBe("вторая версия");
    expect(history(p.queryClient, chat.id).find((m) => m.id === mine.id)?.body).toBe("вторая версия");
    const [latest] = (await bob.api.chats.history(chat.id, { limit: 1 }))!.items;
    expect(latest!.id).toBe(mine.id);
    expect((await bob.e2ee.open(latest!)).body).toBe("вторая версия");
  });

  it("keeps a message for a chat whose peer has no device key as failed, with the reason", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const keyless = seededAccount(server, "Вера");
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    const chat = (await p.services.api.chats.create({ type: "direct", userId: keyless.me.id }))!;
    const item = await p.services.outbox.enqueue(chat.id, "никому");
    await vi.waitFor(() => expect(useOutbox.getState().items[0]?.status).toBe("failed"), { timeout: 3000 });
    expect(useOutbox.getState().items[0]).toMatchObject({ clientMsgId: item.clientMsgId, error: expect.any(String) });
    expect((await p.services.api.chats.history(chat.id, { limit: 10 }))!.items).toEqual([]);
  });
});

it("services() throws before createServices", async () => {
  vi.resetModules();
  const fresh = await import("./create-services");
  expect(() => fresh.services()).toThrow("services are not initialised");
  expect(services).toBeTypeOf("function");
});

describe("calls through the composition root", () => {
  it("learns the calls state online, rings for a peer's call, declines it, and forgets calls at sign-out", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const friend = seededAccount(server, "Борис", "boris_k");
    const chat = server.control.seedChat({ type: "direct", ownerId: friend.me.id, memberIds: [account.me.id] });
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    await vi.waitFor(() => expect(useCall.getState().enabled).toBe(true));

    const started = await call(server, "POST", `/v1/chats/${chat.id}/call`, { token: friend.token, body: { kind: "video" } });
    await vi.waitFor(() => expect(useCall.getState().incoming?.id).toBe(started.body.call.id));
    expect(useCall.getState().ongoing[chat.id]?.kind).toBe("video");

    declineCall(useCall.getState().incoming!);
    expect(useCall.getState().incoming).toBeNull();
    // In a direct chat the server ends the call once the callee declines.
    await vi.waitFor(() => expect(useCall.getState().ongoing).toEqual({}));
    expect(server.control.runningCall(chat.id)).toBeNull();

    await p.services.signOut();
    expect(useCall.getState()).toMatchObject({ enabled: false, ongoing: {}, incoming: null, active: null });
  });
});
