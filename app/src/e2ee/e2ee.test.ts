// @vitest-environment node
// libsodium checks inputs against its own realm's Uint8Array; nothing here needs a DOM.
import type { DeviceKey, Message } from "@vexo/shared";
import { bareMessage } from "@vexo/shared/fixtures";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { cryptoReady, sodium } from "./sodium";
import { generateKeyPair, serializeSecret, toBase64Url } from "./crypto";
import { E2ee, DEVICES_TTL_MS, EMPTY_DEVICE_LIST_TEXT, EMPTY_REGISTRATION_TEXT, OPENED_KEPT, type E2eeKeysApi } from "./e2ee";
import { E2eeUnavailableError, NO_PEER_TEXT, NOT_READY_TEXT } from "./errors";
import { MemoryDecryptedTable } from "./local-store";
import type { E2eePayload } from "./payload";

beforeAll(() => cryptoReady());

const CHAT = "0b7f2c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e";
const ALICE = "a0000000-0000-4000-8000-000000000001";
const BOB = "b0000000-0000-4000-8000-000000000002";
const keyId = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const msgId = (n: number) => `01900000-0000-7000-8000-${String(n).padStart(12, "0")}`;

class MemoryStore {
  readonly values = new Map<string, string>();
  async get(key: string) {
    return this.values.get(key) ?? null;
  }
  async set(key: string, value: string) {
    this.values.set(key, value);
  }
  async delete(key: string) {
    this.values.delete(key);
  }
}

/** A server's key registry shared by every device of a test. */
class FakeServer {
  readonly keys: DeviceKey[] = [];
  fetches = 0;
  failFetch = false;
  /** While set, device-list answers wait for it. */
  hold: Promise<void> | null = null;
  api(): E2eeKeysApi {
    return {
      keys: {
        register: async (deviceId, publicKey) => {
          const key: DeviceKey = { id: keyId(this.keys.length + 1), userId: "", deviceId, publicKey, createdAt: "2026-01-01T00:00:00Z", revoked: false };
          this.keys.push(key);
          return key;
        },
        forDori: async () => {
          this.fetches += 1;
          if (this.hold) await this.hold;
          if (this.failFetch) throw new Error("network down");
          return { devices: this.keys.map((k) => ({ ...k })) };
        },
      },
    };
  }
}

async function device(server: FakeServer, userId: string, now = () => 0) {
  const store = new MemoryStore();
  const table = new MemoryDecryptedTable();
  const e2ee = new E2ee({ api: server.api(), store, decrypted: table, deviceId: () => `dev-${server.keys.length}`, now });
  await e2ee.init();
  server.keys[server.keys.length - 1]!.userId = userId;
  return { e2ee, store, table, keyId: e2ee.keyId! };
}

function message(over: Partial<Message> = {}): Message {
  return {
    ...bareMessage,
    id: msgId(1),
    doriId: CHAT,
    senderId: ALICE,
    clientMsgId: "6a1e9c2b-3f4d-4e5a-9b6c-7d8e9f0a1b2c",
    kind: "encrypted",
    body: null,
    createdAt: "2026-01-01T10:00:00Z",
    ...over,
  };
}

const payload: E2eePayload = { v: 1, text: "Секретный привет" };

async function sent(server: FakeServer, from: Awaited<ReturnType<typeof device>>, body: E2eePayload = payload, over: Partial<Message> = {}) {
  const base = message(over);
  const envelopes = await from.e2ee.seal(CHAT, base.clientMsgId, base.senderId!, body);
  return { ...base, envelopes };
}

describe("sealing and opening across devices", () => {
  it("one envelope per device, each with its own nonce, and every device opens its own", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob1 = await device(server, BOB);
    const bob2 = await device(server, BOB);
    const msg = await sent(server, alice);
    expect(msg.envelopes.map((e) => e.recipientDeviceId)).toEqual([alice.keyId, bob1.keyId, bob2.keyId]);
    expect(new Set(msg.envelopes.map((e) => e.nonce)).size).toBe(3);
    for (const reader of [alice, bob1, bob2]) {
      expect((await reader.e2ee.open(msg)).body).toBe(payload.text);
    }
  });

  it("adds the sender's own device when the list does not have it yet", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    await device(server, BOB);
    server.keys.shift(); // the server has not listed Alice's key yet
    const msg = await sent(server, alice);
    expect(msg.envelopes.map((e) => e.recipientDeviceId)).toEqual([server.keys[0]!.id, alice.keyId]);
    expect(msg.envelopes[1]!.senderDeviceId).toBe(alice.keyId);
  });

  it.each([
    ["revoked", (k: DeviceKey) => ({ ...k, revoked: true })],
    ["without a key", (k: DeviceKey) => ({ ...k, publicKey: "" })],
    ["with a malformed key", (k: DeviceKey) => ({ ...k, publicKey: "not a key" })],
    ["with a low-order key", (k: DeviceKey) => ({ ...k, publicKey: toBase64Url(new Uint8Array(32)) })],
  ])("a peer device %s is skipped and the others still get the message", async (_name, spoil) => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    await device(server, BOB);
    server.keys[2] = spoil(server.keys[2]!);
    const msg = await sent(server, alice);
    expect(msg.envelopes.map((e) => e.recipientDeviceId)).toEqual([alice.keyId, bob.keyId]);
    expect((await bob.e2ee.open(msg)).body).toBe(payload.text);
  });

  it.each([
    ["no identity", NOT_READY_TEXT, async () => new E2ee({ api: new FakeServer().api(), store: new MemoryStore(), decrypted: new MemoryDecryptedTable(), deviceId: () => "d" })],
    ["no peer device", NO_PEER_TEXT, async () => (await device(new FakeServer(), ALICE)).e2ee],
    ["only an unusable peer key", NO_PEER_TEXT, async () => {
      const server = new FakeServer();
      const alice = await device(server, ALICE);
      await device(server, BOB);
      server.keys[1]!.publicKey = toBase64Url(new Uint8Array(32));
      return alice.e2ee;
    }],
  ])("seal with %s throws E2eeUnavailableError", async (_name, text, make) => {
    const e2ee = await make();
    const attempt = e2ee.seal(CHAT, message().clientMsgId, ALICE, payload);
    await expect(attempt).rejects.toBeInstanceOf(E2eeUnavailableError);
    await expect(attempt).rejects.toThrow(text);
  });

  it("the device-key fetch failing in seal passes the failure through", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    server.failFetch = true;
    await expect(alice.e2ee.seal(CHAT, message().clientMsgId, ALICE, payload)).rejects.toThrow("network down");
  });
});

describe("messages that must not open", () => {
  async function setup() {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const msg = await sent(server, alice);
    return { server, alice, bob, msg };
  }

  it.each([
    ["a tampered ciphertext", (m: Message) => ({ ...m, envelopes: m.envelopes.map((e) => ({ ...e, ciphertext: `A${e.ciphertext.slice(1)}` === e.ciphertext ? `B${e.ciphertext.slice(1)}` : `A${e.ciphertext.slice(1)}` })) })],
    ["a truncated tag", (m: Message) => ({ ...m, envelopes: m.envelopes.map((e) => ({ ...e, ciphertext: e.ciphertext.slice(0, -4) })) })],
    ["another clientMsgId (wrong additional data)", (m: Message) => ({ ...m, clientMsgId: "6a1e9c2b-3f4d-4e5a-9b6c-7d8e9f0a1b2d" })],
    ["another chat id (wrong additional data)", (m: Message) => ({ ...m, doriId: msgId(9) })],
    ["a sender key of another user than senderId", (m: Message) => ({ ...m, senderId: BOB })],
  ])("%s opens to a null body and canRead turns false", async (_name, spoil) => {
    const { bob, msg } = await setup();
    const spoiled = spoil(msg);
    expect((await bob.e2ee.open(spoiled)).body).toBeNull();
    expect(bob.e2ee.canRead(spoiled)).toBe(false);
  });

  it("a device registered after the message has no envelope and no stored plaintext", async () => {
    const { server, msg } = await setup();
    const late = await device(server, BOB);
    expect((await late.e2ee.open(msg)).body).toBeNull();
    expect(late.e2ee.canRead(msg)).toBe(false);
  });

  it.each([
    ["another version", '{"v":2,"text":"hi"}'],
    ["a text that is not text", '{"v":1,"text":42}'],
    ["a malformed file", '{"v":1,"files":[{"attachmentId":"x"}]}'],
    ["not JSON", "v1 hi"],
  ])("a payload with %s from a peer is unreadable", async (_name, json) => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    // Seal raw bytes the way a faulty or hostile client would.
    const { sealFor, envelopeAd, utf8 } = await import("./crypto");
    const pair = { publicKey: server.keys[0]!.publicKey, secretKey: (await import("./crypto")).deserializeSecret((await alice.store.get("e2ee_sk"))!) };
    const base = message();
    const sealed = sealFor(pair, server.keys[1]!.publicKey, utf8.encode(json), envelopeAd(CHAT, base.clientMsgId, alice.keyId, bob.keyId));
    const msg = { ...base, envelopes: [{ senderDeviceId: alice.keyId, recipientDeviceId: bob.keyId, ...sealed }] };
    expect((await bob.e2ee.open(msg)).body).toBeNull();
  });

  it("a failing device fetch rejects open and caches nothing, so a later open retries", async () => {
    const { server, bob, msg } = await setup();
    server.failFetch = true;
    await expect(bob.e2ee.open(msg)).rejects.toThrow("network down");
    expect(bob.e2ee.canRead(msg)).toBe(true);
    server.failFetch = false;
    expect((await bob.e2ee.open(msg)).body).toBe(payload.text);
  });
});

describe("caches and the device list", () => {
  it("an edited message opens anew; plain and deleted messages pass unchanged", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const first = await sent(server, alice);
    expect((await bob.e2ee.open(first)).body).toBe(payload.text);
    const edited = await sent(server, alice, { v: 1, text: "исправлено" }, { editedAt: "2026-01-01T10:05:00Z" });
    expect((await bob.e2ee.open(edited)).body).toBe("исправлено");
    const plain = message({ kind: "text", body: "plain" });
    expect(await bob.e2ee.open(plain)).toBe(plain);
    const deleted = message({ deletedAt: "2026-01-01T11:00:00Z" });
    expect(await bob.e2ee.open(deleted)).toBe(deleted);
  });

  it("uses the cached list within the TTL, and fetches again for an unknown sender key", async () => {
    let now = 0;
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB, () => now);
    const one = await sent(server, alice, payload, { id: msgId(1) });
    await bob.e2ee.open(one);
    const fetched = server.fetches;
    await bob.e2ee.open(await sent(server, alice, payload, { id: msgId(2) }));
    expect(server.fetches - fetched).toBe(1); // only Alice's seal fetched
    const alice2 = await device(server, ALICE);
    const fromNewKey = await sent(server, alice2, payload, { id: msgId(3) });
    const before = server.fetches;
    expect((await bob.e2ee.open(fromNewKey)).body).toBe(payload.text);
    expect(server.fetches - before).toBe(1);
    now = DEVICES_TTL_MS + 1;
    await bob.e2ee.open(await sent(server, alice, payload, { id: msgId(4) }));
    expect(server.fetches - before).toBe(3); // seal, plus the expired list
  });

  it("seals under way together share one device request; a later seal asks again and sees a new device", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    await device(server, BOB);
    const before = server.fetches;
    const together = await Promise.all([1, 2, 3].map((n) => alice.e2ee.seal(CHAT, `c${n}`, ALICE, payload)));
    expect(server.fetches - before).toBe(1);
    expect(together.map((envelopes) => envelopes.length)).toEqual([2, 2, 2]);
    const bob2 = await device(server, BOB);
    const later = await alice.e2ee.seal(CHAT, "c4", ALICE, payload);
    expect(server.fetches - before).toBe(2);
    expect(later.map((e) => e.recipientDeviceId)).toContain(bob2.keyId);
    // A failed request is not kept either: the next seal asks once more.
    server.failFetch = true;
    await expect(Promise.all([alice.e2ee.seal(CHAT, "c5", ALICE, payload), alice.e2ee.seal(CHAT, "c6", ALICE, payload)])).rejects.toThrow("network down");
    expect(server.fetches - before).toBe(3);
    server.failFetch = false;
    await expect(alice.e2ee.seal(CHAT, "c7", ALICE, payload)).resolves.toHaveLength(3);
  });

  it("keeps only the payloads opened lately, and still opens and refuses what it let go of", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const readable = await sent(server, alice);
    const spoiled = { ...readable, id: msgId(2), envelopes: readable.envelopes.map((e) => ({ ...e, ciphertext: e.ciphertext.slice(0, -4) })) };
    // Sent from this device: no envelope to open, only the sealed local copy.
    const own = message({ id: msgId(3), senderId: BOB, envelopes: [] });
    bob.e2ee.remember(own, { v: 1, text: "своё" });
    expect((await bob.e2ee.open(readable)).body).toBe(payload.text);
    expect((await bob.e2ee.open(spoiled)).body).toBeNull();
    // Enough other messages to push the first ones out of the opened payloads.
    for (let n = 10; n < 10 + OPENED_KEPT + 1; n++) await bob.e2ee.open({ ...readable, id: msgId(n) });
    // Opening anew stores the sealed local copy again; a payload still held does not.
    await vi.waitFor(() => expect(bob.table.rows.has(msgId(10 + OPENED_KEPT))).toBe(true));
    const puts = vi.spyOn(bob.table, "put");
    expect((await bob.e2ee.open({ ...readable, id: msgId(10 + OPENED_KEPT) })).body).toBe(payload.text);
    expect(puts).not.toHaveBeenCalled();
    expect((await bob.e2ee.open(readable)).body).toBe(payload.text);
    await vi.waitFor(() => expect(puts).toHaveBeenCalledWith(expect.objectContaining({ id: readable.id })));
    expect((await bob.e2ee.open(own)).body).toBe("своё");
    expect(bob.e2ee.canRead(spoiled)).toBe(false);
    expect((await bob.e2ee.open(spoiled)).body).toBeNull();
    expect(bob.e2ee.canRead(readable)).toBe(true);
  });

  it("derives the session keys with each device once, and afresh for a new key pair", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const exchanges = [vi.spyOn(sodium, "crypto_kx_client_session_keys"), vi.spyOn(sodium, "crypto_kx_server_session_keys")];
    const count = () => exchanges.reduce((sum, spy) => sum + spy.mock.calls.length, 0);
    for (let n = 1; n <= 5; n++) {
      const msg = await sent(server, alice, { v: 1, text: `привет ${n}` }, { id: msgId(n), clientMsgId: `6a1e9c2b-3f4d-4e5a-9b6c-${String(n).padStart(12, "0")}` });
      expect((await bob.e2ee.open(msg)).body).toBe(`привет ${n}`);
      expect((await alice.e2ee.open(msg)).body).toBe(`привет ${n}`);
    }
    // Alice with herself and with Bob, Bob with Alice.
    expect(count()).toBe(3);
    // A new pair must not seal under the keys of the one it replaced.
    await alice.e2ee.reset();
    await alice.e2ee.init();
    server.keys.at(-1)!.userId = ALICE;
    const after = await sent(server, alice, { v: 1, text: "новый ключ" }, { id: msgId(9) });
    expect((await bob.e2ee.open(after)).body).toBe("новый ключ");
    for (const spy of exchanges) spy.mockRestore();
  });

  it("a seal still under way when the pair is replaced leaves its keys to no later seal", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    let release = () => {};
    server.hold = new Promise((done) => (release = done));
    const slow = alice.e2ee.seal(CHAT, message().clientMsgId, ALICE, payload);
    await alice.e2ee.reset();
    await alice.e2ee.init();
    server.keys.at(-1)!.userId = ALICE;
    server.hold = null;
    release();
    await slow;
    const after = await sent(server, alice, { v: 1, text: "после смены ключа" }, { id: msgId(2) });
    expect((await bob.e2ee.open(after)).body).toBe("после смены ключа");
  });

  it("an own message remembered at its echo and at its acknowledgement writes its row once", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    await device(server, BOB);
    const puts = vi.spyOn(alice.table, "put");
    const own = message();
    alice.e2ee.remember(own, { v: 1, text: "своё" });
    alice.e2ee.remember(own, { v: 1, text: "своё" });
    await vi.waitFor(() => expect(puts).toHaveBeenCalledTimes(1));
    // Another text under the same key, or the message edited, is written again.
    alice.e2ee.remember(own, { v: 1, text: "иначе" });
    alice.e2ee.remember({ ...own, editedAt: "2026-01-01T10:05:00Z" }, { v: 1, text: "иначе" });
    await vi.waitFor(() => expect(puts).toHaveBeenCalledTimes(3));
  });

  it("keeps file secrets of opened payloads", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const file = { attachmentId: "att-1", name: "a.png", mime: "image/png", size: 3, key: "k", nonce: "n" };
    await bob.e2ee.open(await sent(server, alice, { v: 1, files: [file] }));
    expect(bob.e2ee.fileSecret("att-1")).toEqual(file);
    expect(bob.e2ee.fileSecret("att-2")).toBeUndefined();
  });
});

describe("identity", () => {
  it("keeps a stored pair, registers it at every init, and reset forgets everything", async () => {
    const server = new FakeServer();
    const store = new MemoryStore();
    const pair = generateKeyPair();
    await store.set("e2ee_sk", serializeSecret(pair.secretKey));
    await store.set("e2ee_pk", pair.publicKey);
    const table = new MemoryDecryptedTable();
    const e2ee = new E2ee({ api: server.api(), store, decrypted: table, deviceId: () => "dev-x" });
    await e2ee.init();
    await e2ee.init();
    expect(server.keys.map((k) => [k.deviceId, k.publicKey])).toEqual([["dev-x", pair.publicKey], ["dev-x", pair.publicKey]]);
    e2ee.remember(message(), payload);
    await e2ee.reset();
    expect(store.values.size).toBe(0);
    expect(table.rows.size).toBe(0);
    expect(e2ee.keyId).toBeNull();
    expect((await e2ee.open(message({ envelopes: [] }))).body).toBeNull();
  });

  it.each([
    ["a failed registration", async () => { throw new Error("offline"); }, "offline"],
    ["an empty answer to it", async () => undefined, EMPTY_REGISTRATION_TEXT],
  ])("%s rejects init and leaves no identity", async (_name, register, text) => {
    const api: E2eeKeysApi = { keys: { register, forDori: async () => ({ devices: [] }) } };
    const e2ee = new E2ee({ api, store: new MemoryStore(), decrypted: new MemoryDecryptedTable(), deviceId: () => "d" });
    await expect(e2ee.init()).rejects.toThrow(text);
    expect(e2ee.keyId).toBeNull();
  });

  it("an empty device-key list answer rejects seal and open, and caches nothing", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const msg = await sent(server, alice);
    let empty = true;
    const { forDori } = server.api().keys;
    // Bob's pair again, on a transport whose device-list answers come back empty.
    const flaky = new E2ee({
      api: { keys: { register: async () => server.keys[1], forDori: async (id) => (empty ? undefined : forDori(id)) } },
      store: bob.store,
      decrypted: new MemoryDecryptedTable(),
      deviceId: () => "dev-2",
    });
    await flaky.init();
    await expect(flaky.seal(CHAT, msg.clientMsgId, BOB, payload)).rejects.toThrow(EMPTY_DEVICE_LIST_TEXT);
    await expect(flaky.open(msg)).rejects.toThrow(EMPTY_DEVICE_LIST_TEXT);
    expect(flaky.canRead(msg)).toBe(true);
    empty = false;
    expect((await flaky.open(msg)).body).toBe(payload.text);
  });
});

describe("safety numbers", () => {
  it("are equal on both sides and change when a key changes", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    const bob = await device(server, BOB);
    const aliceView = await alice.e2ee.safetyNumberFor(CHAT, ALICE, BOB);
    expect(aliceView).toMatch(/^\d{5}( \d{5}){5}$/);
    expect(await bob.e2ee.safetyNumberFor(CHAT, BOB, ALICE)).toBe(aliceView);
    await device(server, BOB);
    expect(await alice.e2ee.safetyNumberFor(CHAT, ALICE, BOB)).not.toBe(aliceView);
    expect(await alice.e2ee.safetyNumberFor(CHAT, ALICE, "c0000000-0000-4000-8000-000000000003")).toBeNull();
  });
});

describe("the sealed local store", () => {
  it("never holds plaintext, yet a message without an envelope reads it back", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    await device(server, BOB);
    const secretFile = { attachmentId: "att-9", name: "passport.pdf", mime: "application/pdf", size: 9, key: "FILEKEYFILEKEY", nonce: "NONCENONCE" };
    const msg = message();
    alice.e2ee.remember(msg, { v: 1, text: "Секретный привет", files: [secretFile] });
    await Promise.resolve();
    const written = JSON.stringify([...alice.table.rows.values()]);
    for (const secret of ["Секретный", "passport", "FILEKEYFILEKEY", "NONCENONCE"]) expect(written).not.toContain(secret);
    // A fresh page of the same device: only the stored row can answer.
    const reloaded = new E2ee({ api: server.api(), store: alice.store, decrypted: alice.table, deviceId: () => "dev-0" });
    await reloaded.init();
    expect((await reloaded.open(msg)).body).toBe("Секретный привет");
    expect(reloaded.fileSecret("att-9")).toEqual(secretFile);
  });

  it("a row moved under another id does not open", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    alice.e2ee.remember(message({ id: msgId(1) }), payload);
    await Promise.resolve();
    alice.table.rows.set(msgId(2), { ...alice.table.rows.get(msgId(1))!, id: msgId(2) });
    expect((await alice.e2ee.open(message({ id: msgId(2) }))).body).toBeNull();
  });

  it("search finds the newest matches, ignores case, and needs two characters", async () => {
    const server = new FakeServer();
    const alice = await device(server, ALICE);
    for (let n = 1; n <= 5; n += 1) {
      alice.e2ee.remember(message({ id: msgId(n), createdAt: `2026-01-0${n}T00:00:00Z` }), { v: 1, text: `Отчёт номер ${n}` });
    }
    alice.e2ee.remember(message({ id: msgId(6) }), { v: 1, text: "другое" });
    await Promise.resolve();
    const found = await alice.e2ee.searchLocal("  ОТЧЁТ ", 2);
    expect(found.map((m) => m.body)).toEqual(["Отчёт номер 5", "Отчёт номер 4"]);
    expect(found[0]).toEqual({ id: msgId(5), doriId: CHAT, body: "Отчёт номер 5", createdAt: "2026-01-05T00:00:00Z" });
    expect(await alice.e2ee.searchLocal("о")).toEqual([]);
  });
});
