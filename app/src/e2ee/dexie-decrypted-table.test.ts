// @vitest-environment node
// libsodium checks inputs against its own realm's Uint8Array; nothing here needs a DOM.
import type { DeviceKey, Message } from "@vexo/shared";
import { bareMessage } from "@vexo/shared/fixtures";
import Dexie from "dexie";
import { IDBCursor, IDBFactory, IDBKeyRange, IDBObjectStore } from "fake-indexeddb";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { LocalDb } from "../db/local-db";
import type { OutboxItem, SealedDecryptedRow } from "../db/records";
import { memoryStore } from "../lib/testing/test-platform";
import { createE2ee } from "./create-e2ee";
import { DexieDecryptedTable } from "./dexie-decrypted-table";
import { cryptoReady } from "./sodium";

beforeAll(() => cryptoReady());
afterEach(() => vi.restoreAllMocks());

const CHAT = "0b7f2c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e";
const ME = "a0000000-0000-4000-8000-000000000001";
const msgId = (n: number) => `01900000-0000-7000-8000-${String(n).padStart(12, "0")}`;

function openDb(indexedDB = new IDBFactory()) {
  return { indexedDB, db: new LocalDb(undefined, { indexedDB, IDBKeyRange }) };
}

const row = (n: number, over: Partial<SealedDecryptedRow> = {}): SealedDecryptedRow => ({
  id: msgId(n),
  doriId: CHAT,
  createdAt: `2026-01-01T10:${String(n % 60).padStart(2, "0")}:00Z`,
  sealed: `c${n}`,
  nonce: `n${n}`,
  ...over,
});

async function newestFirst(table: DexieDecryptedTable, stopAfter = Infinity): Promise<string[]> {
  const seen: string[] = [];
  await table.eachNewestFirst((r) => {
    seen.push(r.id);
    return seen.length < stopAfter;
  });
  return seen;
}

describe("the decrypted store as E2ee's table", () => {
  it("answers what was put, replaces by id, and reads a missing id as absent", async () => {
    const table = new DexieDecryptedTable(openDb().db);
    await table.put(row(1));
    await table.put(row(1, { sealed: "again" }));
    expect(await table.get(msgId(1))).toEqual(row(1, { sealed: "again" }));
    expect(await table.get(msgId(2))).toBeUndefined();
  });

  it("walks from the greatest id down, whatever order the rows were written in", async () => {
    const table = new DexieDecryptedTable(openDb().db);
    for (const n of [5, 1, 12, 3, 9]) await table.put(row(n));
    expect(await newestFirst(table)).toEqual([12, 9, 5, 3, 1].map(msgId));
    expect(await newestFirst(new DexieDecryptedTable(openDb().db))).toEqual([]);
  });

  it("stops at the first false answer without reading the rest of the store", async () => {
    const { db } = openDb();
    const table = new DexieDecryptedTable(db);
    await (await db.tables()).decrypted.bulkPut(Array.from({ length: 300 }, (_, i) => row(i + 1)));
    const steps = vi.spyOn(IDBCursor.prototype, "continue");
    const getAll = vi.spyOn(IDBObjectStore.prototype, "getAll");
    expect(await newestFirst(table, 3)).toEqual([300, 299, 298].map(msgId));
    expect(getAll).not.toHaveBeenCalled();
    expect(steps.mock.calls.length).toBeLessThanOrEqual(3);
  });

  it("treats a row of another shape as absent, in reads and in the walk", async () => {
    const { db } = openDb();
    const table = new DexieDecryptedTable(db);
    await table.put(row(1));
    await table.put(row(3));
    // A record an older build might have left: the plaintext itself.
    await (await db.tables()).table("decrypted").put({ id: msgId(2), doriId: CHAT, body: "старое", files: [], createdAt: "2026-01-01T10:02:00Z" });
    expect(await table.get(msgId(2))).toBeUndefined();
    expect(await newestFirst(table)).toEqual([msgId(3), msgId(1)]);
  });

  it("clear empties the decrypted store and leaves the outbox alone", async () => {
    const { db } = openDb();
    const table = new DexieDecryptedTable(db);
    const queued: OutboxItem = { clientMsgId: msgId(99), doriId: CHAT, body: "в очереди", createdAt: "2026-01-01T10:00:00Z", status: "pending" };
    await (await db.tables()).outbox.put(queued);
    await table.put(row(1));
    await table.clear();
    expect(await newestFirst(table)).toEqual([]);
    expect(await (await db.tables()).outbox.toArray()).toEqual([queued]);
  });
});

describe("rows written close together", () => {
  it("commit in one transaction, and every read sees them before and after", async () => {
    const { db } = openDb();
    const table = new DexieDecryptedTable(db);
    const { decrypted } = await db.tables();
    const bulkPut = vi.spyOn(decrypted, "bulkPut");
    const put = vi.spyOn(decrypted, "put");
    const puts = [1, 2, 3].map((n) => table.put(row(n)));
    const replaced = table.put(row(2, { sealed: "again" }));
    // Read back while still waiting for the group's commit.
    expect(await table.get(msgId(2))).toEqual(row(2, { sealed: "again" }));
    expect(await newestFirst(table)).toEqual([3, 2, 1].map(msgId));
    await expect(Promise.all([...puts, replaced])).resolves.toEqual([1, 2, 3, 2].map(msgId));
    expect(bulkPut.mock.calls.map(([rows]) => rows.map((r) => r.id))).toEqual([[1, 2, 3].map(msgId)]);
    expect(put).not.toHaveBeenCalled();
    expect(await decrypted.get(msgId(2))).toEqual(row(2, { sealed: "again" }));
  });

  it("a clear takes the rows still waiting with it; a failed commit rejects its rows only", async () => {
    const { db } = openDb();
    const table = new DexieDecryptedTable(db);
    const cleared = table.put(row(1));
    await table.clear();
    await cleared;
    expect(await newestFirst(table)).toEqual([]);

    const bulkPut = vi.spyOn((await db.tables()).decrypted, "bulkPut").mockRejectedValueOnce(new Error("QuotaExceededError"));
    await expect(Promise.all([table.put(row(4)), table.put(row(5))])).rejects.toThrow("QuotaExceededError");
    bulkPut.mockRestore();
    await table.put(row(6));
    expect(await newestFirst(table)).toEqual([msgId(6)]);
  });
});

/** One device over its own IndexedDB: a key registry of one, and a secure store in memory. */
async function deviceOver(indexedDB: IDBFactory, secure = memoryStore()) {
  const { db } = openDb(indexedDB);
  const registered: DeviceKey[] = [];
  const e2ee = createE2ee({
    api: {
      keys: {
        register: async (deviceId, publicKey) => {
          const key = { id: "k0000000-0000-4000-8000-000000000001", userId: ME, deviceId, publicKey, createdAt: "2026-01-01T00:00:00Z", revoked: false };
          registered.push(key);
          return key;
        },
        forDori: async () => ({ devices: registered }),
      },
    },
    store: secure.store,
    db,
    deviceId: () => "this-device",
  });
  await e2ee.init();
  return { e2ee, db, secure };
}

const sentMessage = (n: number): Message => ({
  ...bareMessage,
  id: msgId(n),
  doriId: CHAT,
  senderId: ME,
  clientMsgId: `6a1e9c2b-3f4d-4e5a-9b6c-${String(n).padStart(12, "0")}`,
  kind: "encrypted",
  body: null,
  // Creation times run against id order, so a sort by time shows up.
  createdAt: `2026-01-0${1 + (n % 3)}T10:${String(n).padStart(2, "0")}:00Z`,
});

const FILE_KEY = "Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0Z2FycGx5";

async function rememberAll(e2ee: Awaited<ReturnType<typeof deviceOver>>["e2ee"], db: LocalDb, texts: Map<number, string>) {
  for (const [n, text] of texts) {
    e2ee.remember(sentMessage(n), {
      v: 1,
      text,
      files: [{ attachmentId: `att-${n}`, name: "план.pdf", mime: "application/pdf", size: 10, key: FILE_KEY, nonce: "bm9uY2Vub25jZW5vbmNlbm9uY2Vub25jZQ" }],
    });
  }
  // remember writes without waiting; the rows land shortly after.
  await vi.waitFor(async () => expect(await (await db.tables()).decrypted.count()).toBe(texts.size));
}

describe("E2ee over the decrypted store", () => {
  it("stores no plaintext and no file secret, yet a later start on this device reads them back", async () => {
    const indexedDB = new IDBFactory();
    const first = await deviceOver(indexedDB);
    await rememberAll(first.e2ee, first.db, new Map([[1, "пароль от сейфа 4821"]]));
    (await first.db.tables()).close();

    // Read what IndexedDB holds through a handle that knows nothing of the module.
    const raw = new Dexie("vexo-chat", { indexedDB, IDBKeyRange });
    await raw.open();
    const stored = JSON.stringify(await raw.table("decrypted").toArray());
    raw.close();
    for (const secret of ["пароль", "4821", "план.pdf", FILE_KEY, "att-1"]) expect(stored).not.toContain(secret);

    const again = await deviceOver(indexedDB, first.secure);
    expect((await again.e2ee.open(sentMessage(1))).body).toBe("пароль от сейфа 4821");
    expect(again.e2ee.fileSecret("att-1")?.key).toBe(FILE_KEY);

    // A new key pair on the same profile cannot read what the old one stored.
    const stranger = await deviceOver(indexedDB);
    expect((await stranger.e2ee.open(sentMessage(1))).body).toBeNull();
  });

  it("search answers the newest matching ids, sorted by time, case aside", async () => {
    const { e2ee, db } = await deviceOver(new IDBFactory());
    const texts = new Map<number, string>();
    for (let n = 1; n <= 40; n += 1) texts.set(n, n % 2 === 0 ? `Встреча в ${n}` : `прочее ${n}`);
    await rememberAll(e2ee, db, texts);

    const found = await e2ee.searchLocal("  ВСТРЕЧА ", 4);
    // The four greatest matching ids, then newest creation time first.
    expect(found.map((m) => m.id)).toEqual([38, 40, 34, 36].map(msgId));
    expect(found[0]).toEqual({ id: msgId(38), doriId: CHAT, body: "Встреча в 38", createdAt: sentMessage(38).createdAt });
    expect(await e2ee.searchLocal("в", 4)).toEqual([]);

    await e2ee.reset();
    expect(await (await db.tables()).decrypted.count()).toBe(0);
  });
});
