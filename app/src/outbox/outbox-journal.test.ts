import { IDBDatabase, IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LocalDb, type OutboxItem } from "@/db";
import { GROUP_WINDOW_MS, OutboxJournal } from "./outbox-journal";

const item = (n: number, over: Partial<OutboxItem> = {}): OutboxItem => ({
  clientMsgId: `0190a000-0000-7000-8000-${String(n).padStart(12, "0")}`,
  doriId: "0190a000-0000-7000-8000-0000000000d1",
  body: `m${n}`,
  createdAt: "2026-01-01T10:00:00.000Z",
  status: "pending",
  ...over,
});

/** A journal over a fresh database, and the durability of every read-write transaction made. */
function journalFixture() {
  const db = new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange });
  const commits: (string | undefined)[] = [];
  const original = IDBDatabase.prototype.transaction;
  vi.spyOn(IDBDatabase.prototype, "transaction").mockImplementation(function (this: IDBDatabase, stores, mode, opts) {
    if (mode === "readwrite") commits.push(opts?.durability);
    return original.call(this, stores, mode, opts);
  });
  return { db, journal: new OutboxJournal(db), commits };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("OutboxJournal", () => {
  it("commits the writes asked for during a commit together, strictly, the last write of a record winning", async () => {
    const { db, journal, commits } = journalFixture();
    await (await db.tables()).open();
    const first = journal.put(item(1));
    const rest = [journal.put(item(2)), journal.put(item(3)), journal.put(item(2, { status: "sending" })), journal.delete(item(3).clientMsgId)];
    await Promise.all([first, ...rest]);
    expect(commits).toEqual(["strict", "strict"]);
    expect(await (await db.tables()).outbox.toArray()).toEqual([item(1), item(2, { status: "sending" })]);
  });

  it("answers a write only once its transaction has committed", async () => {
    const { db, journal } = journalFixture();
    let seen: OutboxItem | undefined;
    await journal.put(item(1)).then(async () => {
      seen = await (await db.tables()).outbox.get(item(1).clientMsgId);
    });
    expect(seen).toEqual(item(1));
  });

  it("rejects every write of a refused batch and commits the next one", async () => {
    const { db, journal } = journalFixture();
    await journal.put(item(1));
    const put = vi.spyOn((await db.tables()).outbox, "put");
    put.mockRejectedValueOnce(new Error("QuotaExceededError"));
    const blocker = journal.put(item(9));
    const batch = [journal.put(item(2)), journal.delete(item(1).clientMsgId)];
    await expect(blocker).rejects.toThrow("QuotaExceededError");
    const outcomes = await Promise.allSettled(batch);
    expect(outcomes.map((o) => o.status)).toEqual(["fulfilled", "fulfilled"]);
    expect(await (await db.tables()).outbox.toArray()).toEqual([item(2)]);
  });

  it("rolls back the whole batch when one of its writes is refused", async () => {
    const { db, journal } = journalFixture();
    await journal.put(item(1));
    const running = journal.put(item(5));
    // IndexedDB cannot store a function: a real refusal of one write of the batch.
    const unstorable = item(3, { body: (() => "x") as unknown as string });
    const batch = [journal.delete(item(1).clientMsgId), journal.put(unstorable), journal.put(item(4))];
    await running;
    for (const write of batch) await expect(write).rejects.toThrow();
    expect((await (await db.tables()).outbox.toArray()).map((i) => i.body)).toEqual(["m1", "m5"]);
  });

  it("wipes with a clear what was asked before it and keeps what came after", async () => {
    const { db, journal } = journalFixture();
    await journal.put(item(1));
    const running = journal.put(item(2));
    const batch = [journal.put(item(3)), journal.clear(), journal.put(item(4))];
    await Promise.all([running, ...batch]);
    expect(await (await db.tables()).outbox.toArray()).toEqual([item(4)]);
  });

  it("holds a write nobody waits for until its window passes or someone hurries it", async () => {
    const { db, journal } = journalFixture();
    await (await db.tables()).open();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const soon = journal.put(item(1), "soon");
      expect(await (await db.tables()).outbox.count()).toBe(0);
      vi.advanceTimersByTime(GROUP_WINDOW_MS);
      await soon;
      expect(await (await db.tables()).outbox.count()).toBe(1);

      const later = journal.delete(item(1).clientMsgId, "soon");
      journal.hurryUp();
      await later;
      expect(await (await db.tables()).outbox.count()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it("takes a waiting write along with the next one somebody waits for", async () => {
    const { db, journal, commits } = journalFixture();
    await (await db.tables()).open();
    const behind = [journal.put(item(1), "soon"), journal.put(item(2), "soon")];
    await journal.put(item(3));
    await Promise.all(behind);
    expect(commits).toHaveLength(1);
    expect(await (await db.tables()).outbox.count()).toBe(3);
  });
});
