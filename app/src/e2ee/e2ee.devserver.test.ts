// @vitest-environment node
// libsodium checks inputs against its own realm's Uint8Array; nothing here needs a DOM.
import type { Message } from "@vexo/shared";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { call, seededAccount, startTestServer } from "../../../devserver/src/testing/harness";
import { LocalDb } from "@/db";
import { ApiClient, createApi } from "@/lib/api";
import { fetchHttp, memoryStore } from "@/lib/testing/test-platform";
import type { HttpRequest } from "@/platform";
import { createE2ee } from "./create-e2ee";
import { UNREADABLE_TEXT } from "./errors";
import type { E2eePayload } from "./payload";

type Server = Awaited<ReturnType<typeof startTestServer>>;
type Account = ReturnType<typeof seededAccount>;

/**
 * One installation: its own session, secure store, database and key pair, registered. With
 * `restart`, the same installation started again: same session, store and database.
 */
async function device(server: Server, account: Account, deviceId: string, restart?: Device): Promise<Device> {
  const token = restart?.token ?? server.control.signIn(account.me.id, { deviceId }).tokens.accessToken;
  const requests: HttpRequest[] = restart?.requests ?? [];
  const client = new ApiClient(server.url, fetchHttp({ offline: false, requests }));
  client.setTokenProvider({ getAccessToken: async () => token, onUnauthorized: async () => null });
  const api = createApi(client);
  const secure = restart?.secure ?? memoryStore();
  const indexedDB = restart?.indexedDB ?? new IDBFactory();
  const db = new LocalDb(undefined, { indexedDB, IDBKeyRange });
  const e2ee = createE2ee({ api, store: secure.store, db, deviceId: () => deviceId });
  await e2ee.init();
  return { account, token, api, e2ee, db, secure, indexedDB, requests, keyId: e2ee.keyId! };
}

interface Device {
  account: Account;
  token: string;
  api: ReturnType<typeof createApi>;
  e2ee: ReturnType<typeof createE2ee>;
  db: LocalDb;
  secure: ReturnType<typeof memoryStore>;
  indexedDB: IDBFactory;
  requests: HttpRequest[];
  keyId: string;
}

/** Seals on the sending device and posts the envelopes as the page's outbox does over REST. */
async function sendSealed(from: Device, doriId: string, text: string): Promise<Message> {
  const payload: E2eePayload = { v: 1, text };
  const clientMsgId = crypto.randomUUID();
  const envelopes = await from.e2ee.seal(doriId, clientMsgId, from.account.me.id, payload);
  const stored = (await from.api.chats.send(doriId, { clientMsgId, attachmentIds: [], envelopes }))!;
  from.e2ee.remember(stored, payload);
  return stored;
}

async function fromHistory(reader: Device, doriId: string, id: string): Promise<Message> {
  const { items } = (await reader.api.chats.history(doriId, { limit: 50 }))!;
  const found = items.find((m) => m.id === id);
  expect(found, `message ${id} in the history of ${reader.account.me.displayName}`).toBeDefined();
  return found!;
}

/** Anna on one device and Boris on two, all registered, with their direct chat. */
async function threeDevices() {
  const server = await startTestServer();
  const anna = seededAccount(server, "Анна");
  const boris = seededAccount(server, "Борис");
  const a = await device(server, anna, "anna-laptop");
  const b1 = await device(server, boris, "boris-laptop");
  const b2 = await device(server, boris, "boris-desktop");
  const chat = (await a.api.chats.create({ type: "direct", userId: boris.me.id }))!;
  expect(chat.isE2ee).toBe(true);
  return { server, anna, boris, a, b1, b2, doriId: chat.id };
}

const SECRET = "Код от сейфа: 7319-XQ, никому";

describe("end-to-end encryption through the development server", () => {
  it("a message sealed on one device opens on both of the peer's devices and on the sender's own", async () => {
    const { server, a, b1, b2, doriId } = await threeDevices();
    const stored = await sendSealed(a, doriId, SECRET);
    expect(stored).toMatchObject({ kind: "encrypted", body: null });
    expect(stored.envelopes.map((e) => e.recipientDeviceId).sort()).toEqual([a.keyId, b1.keyId, b2.keyId].sort());

    for (const reader of [b1, b2, a]) {
      const opened = await reader.e2ee.open(await fromHistory(reader, doriId, stored.id));
      expect(opened.body).toBe(SECRET);
      expect(reader.e2ee.canRead(opened)).toBe(true);
    }

    // After a restart the sender reads its own message back from what it stored, even without
    // an envelope of its own (as when another client sealed only for the peer).
    await vi.waitFor(async () => expect(await (await a.db.tables()).decrypted.count()).toBe(1));
    (await a.db.tables()).close();
    const restarted = await device(server, a.account, "anna-laptop", a);
    expect(restarted.keyId).toBe(a.keyId);
    const own = await fromHistory(restarted, doriId, stored.id);
    const withoutOwn = { ...own, envelopes: own.envelopes.filter((e) => e.recipientDeviceId !== a.keyId) };
    expect((await restarted.e2ee.open(withoutOwn)).body).toBe(SECRET);
  });

  it("a device registered after the message cannot open it and says so, yet opens what follows", async () => {
    const { server, boris, a, b1, doriId } = await threeDevices();
    const before = await sendSealed(a, doriId, "до нового устройства");
    const late = await device(server, boris, "boris-tablet");

    const unread = await late.e2ee.open(await fromHistory(late, doriId, before.id));
    expect(unread.body).toBeNull();
    expect(late.e2ee.canRead(unread)).toBe(false);
    expect(late.e2ee.canRead(unread) ? unread.body : UNREADABLE_TEXT).toBe("Не удалось расшифровать на этом устройстве");
    expect((await b1.e2ee.open(await fromHistory(b1, doriId, before.id))).body).toBe("до нового устройства");

    // Sealing asks the server for the chat's devices every time, so the next message reaches it.
    const after = await sendSealed(a, doriId, "после нового устройства");
    expect(after.envelopes.map((e) => e.recipientDeviceId)).toContain(late.keyId);
    expect((await late.e2ee.open(await fromHistory(late, doriId, after.id))).body).toBe("после нового устройства");
  });

  it("the server never holds or is sent the plaintext", async () => {
    const { server, anna, boris, a, b1, b2, doriId } = await threeDevices();
    const stored = await sendSealed(a, doriId, SECRET);
    for (const reader of [b1, b2]) await reader.e2ee.open(await fromHistory(reader, doriId, stored.id));

    const seen = [
      JSON.stringify(server.control.storedMessages(doriId)),
      ...[a, b1, b2].flatMap((d) => d.requests.map((r) => r.body ?? "")),
      ...(await Promise.all(
        [anna, boris].flatMap((who) => [
          call(server, "GET", `/v1/chats/${doriId}/messages`, { token: who.token }),
          call(server, "GET", "/v1/chats", { token: who.token }),
        ]),
      )).map((reply) => JSON.stringify(reply.body)),
    ].join("\n");
    expect(seen).toContain(stored.envelopes[0]!.ciphertext); // the inspection does see the message
    for (const fragment of ["7319-XQ", "сейфа", "никому"]) expect(seen).not.toContain(fragment);
    expect(server.control.storedMessages(doriId).find((m) => m.id === stored.id)).toMatchObject({ kind: "encrypted", body: null });
  });
});
