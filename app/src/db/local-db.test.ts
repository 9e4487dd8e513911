import Dexie from "dexie";
import { IDBDatabase, IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { LocalDb } from "./local-db";
import type { OutboxItem, SealedDecryptedRow } from "./records";

const item = (over: Partial<OutboxItem> = {}): OutboxItem => ({
  clientMsgId: "0190a000-0000-7000-8000-000000000001",
  doriId: "0190a000-0000-7000-8000-0000000000d1",
  body: "привет",
  createdAt: "2026-01-01T10:00:00.000Z",
  status: "pending",
  ...over,
});

const plain = (over: Partial<SealedDecryptedRow> = {}): SealedDecryptedRow => ({
  id: "0190a000-0000-7000-8000-0000000000a1",
  doriId: "0190a000-0000-7000-8000-0000000000d1",
  createdAt: "2026-01-01T10:00:00Z",
  sealed: "c2VhbGVk",
  nonce: "bm9uY2U",
  ...over,
});

/** The tables of a database on fresh storage. */
async function freshDb(name?: string) {
  const indexedDB = new IDBFactory();
  return { indexedDB, db: await new LocalDb(name, { indexedDB, IDBKeyRange }).tables() };
}

describe("LocalDb", () => {
  it("is named vexo-chat unless told otherwise", async () => {
    expect((await freshDb()).db.name).toBe("vexo-chat");
    expect((await freshDb("other")).db.name).toBe("other");
  });

  it("opens its tables once, however many ask at the same time", async () => {
    const db = new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange });
    const [first, second] = await Promise.all([db.tables(), db.tables()]);
    expect(first).toBe(second);
    expect(await db.tables()).toBe(first);
    expect(await LocalDb.over(first).tables()).toBe(first);
  });

  it("opens a version-1 database with its outbox intact and an empty decrypted store", async () => {
    const indexedDB = new IDBFactory();
    const old = new Dexie("vexo-chat", { indexedDB, IDBKeyRange });
    old.version(1).stores({ outbox: "clientMsgId, doriId, createdAt" });
    await old.table("outbox").put(item({ status: "sending" }));
    old.close();

    const db = await new LocalDb(undefined, { indexedDB, IDBKeyRange }).tables();
    expect(await db.outbox.toArray()).toEqual([item({ status: "sending" })]);
    expect(await db.decrypted.count()).toBe(0);
    expect(db.verno).toBe(2);
    expect(db.outbox.schema.indexes.map((i) => i.name).sort()).toEqual(["createdAt", "doriId"]);
    expect(db.decrypted.schema.indexes.map((i) => i.name).sort()).toEqual(["createdAt", "doriId"]);
  });

  it("replaces a record written again under the same key", async () => {
    const { db } = await freshDb();
    await db.outbox.put(item());
    await db.outbox.put(item({ status: "failed", error: "Проверьте введённые данные" }));
    expect(await db.outbox.toArray()).toEqual([item({ status: "failed", error: "Проверьте введённые данные" })]);

    await db.decrypted.put(plain());
    await db.decrypted.put(plain({ sealed: "aXNwcmF2bGVubw" }));
    expect((await db.decrypted.get(plain().id))?.sealed).toBe("aXNwcmF2bGVubw");
    expect(await db.decrypted.count()).toBe(1);
  });

  it("empties one store without touching the other", async () => {
    const { db } = await freshDb();
    await db.outbox.put(item());
    await db.decrypted.put(plain());
    await db.decrypted.clear();
    expect(await db.outbox.count()).toBe(1);
    await db.decrypted.put(plain());
    await db.outbox.clear();
    expect(await db.decrypted.count()).toBe(1);
    expect(await db.outbox.count()).toBe(0);
  });

  it("keeps its records for a later instance on the same storage", async () => {
    const { indexedDB, db } = await freshDb();
    await db.outbox.put(item());
    db.close();
    const again = await new LocalDb(undefined, { indexedDB, IDBKeyRange }).tables();
    expect(await again.outbox.get(item().clientMsgId)).toEqual(item());
  });

  it("commits its writes with strict durability", async () => {
    const { db } = await freshDb();
    const seen: (string | undefined)[] = [];
    const original = IDBDatabase.prototype.transaction;
    const spy = vi
      .spyOn(IDBDatabase.prototype, "transaction")
      .mockImplementation(function (this: IDBDatabase, stores, mode, opts) {
        if (mode === "readwrite") seen.push(opts?.durability);
        return original.call(this, stores, mode, opts);
      });
    try {
      await db.outbox.put(item());
      await db.decrypted.put(plain());
    } finally {
      spy.mockRestore();
    }
    expect(seen).toEqual(["strict", "strict"]);
  });
});
