import { IDBDatabase } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api-error";
import { createOutboxStore } from "@/stores/outbox";
import type { OutboxItem } from "@/db";
import { Outbox, PREPARE_AHEAD } from "./outbox";
import type { OutboxDeps } from "./outbox-deps";
import { DORI, outboxFixture, refusal, storedMessage } from "./outbox-fixture";

const ids = (list: { body: { clientMsgId: string } }[]) => list.map((a) => a.body.clientMsgId);
const bodies = (list: { body: { body?: string } }[]) => list.map((a) => a.body.body);

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("Outbox delivery", () => {
  it("keeps a message queued offline and sends it once when the connection returns", async () => {
    const f = outboxFixture({ online: false });
    f.script.push("network");
    const item = await f.outbox.enqueue(DORI, "привет");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    await vi.waitFor(async () => expect((await (await f.db.tables()).outbox.get(item.clientMsgId))?.status).toBe("pending"));
    expect(f.attempts[0]?.via).toBe("rest");

    f.realtime.current = "online";
    await f.outbox.flush();
    await f.outbox.flush();
    expect(f.attempts.map((a) => a.via)).toEqual(["rest", "socket"]);
    expect(ids(f.attempts)).toEqual([item.clientMsgId, item.clientMsgId]);
    expect(f.sent.map((m) => m.clientMsgId)).toEqual([item.clientMsgId]);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
  });

  it("delivers in queue order, each only after the one before was accepted", async () => {
    const f = outboxFixture();
    const gate = deferred<void>();
    f.script.push(async (body) => {
      await gate.promise;
      return storedMessage(DORI, body, 1);
    });
    await f.outbox.enqueue(DORI, "один");
    await f.outbox.enqueue(DORI, "два");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    expect(bodies(f.attempts)).toEqual(["один"]);
    gate.resolve();
    await vi.waitFor(() => expect(bodies(f.attempts)).toEqual(["один", "два"]));
    await vi.waitFor(() => expect(f.sent).toHaveLength(2));
  });

  it("sends once after a reload between enqueue and flush, also for an item cut off while sending", async () => {
    const first = outboxFixture({ online: false });
    first.script.push("network");
    const queued = await first.outbox.enqueue(DORI, "до перезагрузки");
    await vi.waitFor(() => expect(first.attempts).toHaveLength(1));
    const cut = { ...queued, clientMsgId: "0190a000-0000-7000-8000-0000000000c2", createdAt: "2027-01-01T00:00:00.000Z", status: "sending" as const };
    await vi.waitFor(async () => expect((await (await first.db.tables()).outbox.get(queued.clientMsgId))?.status).toBe("pending"));
    await (await first.db.tables()).outbox.put(cut);

    // The page comes back: a new outbox and store over the same storage.
    const second = outboxFixture({ indexedDB: first.indexedDB });
    await second.outbox.restore();
    expect(second.store.getState().items.map((i) => i.status)).toEqual(["pending", "pending"]);
    expect((await (await second.db.tables()).outbox.get(cut.clientMsgId))?.status).toBe("sending");
    await vi.waitFor(() => expect(second.sent).toHaveLength(2));
    await second.outbox.flush();
    expect(ids(second.attempts)).toEqual([queued.clientMsgId, cut.clientMsgId]);
    expect(await (await second.db.tables()).outbox.count()).toBe(0);
  });

  it("does not send again when the late acknowledgement's echo removed the item", async () => {
    const f = outboxFixture();
    f.script.push("ack-timeout");
    const item = await f.outbox.enqueue(DORI, "медленно");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    await vi.waitFor(() => expect(f.store.getState().items[0]?.status).toBe("pending"));
    // The server stored it after all; its echo arrives and settles the item.
    f.outbox.acknowledge(item.clientMsgId);
    await vi.waitFor(() => expect(f.store.getState().items).toEqual([]));
    await f.outbox.flush();
    expect(f.attempts).toHaveLength(1);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
  });

  it("retries a timed-out item with the same clientMsgId", async () => {
    const f = outboxFixture();
    f.script.push("ack-timeout");
    const item = await f.outbox.enqueue(DORI, "медленно");
    await vi.waitFor(async () => {
      await f.outbox.flush();
      expect(ids(f.attempts)).toEqual([item.clientMsgId, item.clientMsgId]);
    });
    expect(f.sent).toHaveLength(1);
  });

  it.each([
    ["REST validation_failed", refusal(400, "validation_failed", "body too long")],
    ["socket error frame", refusal(400, "forbidden", "not a member")],
    ["prepare failure", new Error("no device keys")],
    ["thrown text", "broken"],
  ])("marks an item refused by %s failed and goes on with the next", async (_name, failure) => {
    const f = outboxFixture();
    f.script.push(failure instanceof Error ? failure : () => Promise.reject(failure));
    const bad = await f.outbox.enqueue(DORI, "плохое");
    await f.outbox.enqueue(DORI, "хорошее");
    await vi.waitFor(() => expect(f.sent.map((m) => m.body)).toEqual(["хорошее"]));
    const stored = await (await f.db.tables()).outbox.get(bad.clientMsgId);
    expect(stored?.status).toBe("failed");
    expect(stored?.error).toBe(failure instanceof Error ? failure.message : failure);
    expect(f.store.getState().items).toEqual([stored]);
  });

  it("holds a message the server cannot take with 5xx, sends the rest, and retries it on a timer", async () => {
    const f = outboxFixture();
    f.script.push(refusal(503, "internal"), "ok", refusal(500, "internal"));
    const stuck = await f.outbox.enqueue(DORI, "застряло");
    await f.outbox.enqueue(DORI, "следующее");
    await vi.waitFor(() => expect(f.sent.map((m) => m.body)).toEqual(["следующее"]));
    expect((await (await f.db.tables()).outbox.get(stuck.clientMsgId))?.status).toBe("pending");

    // Other triggers leave it alone until its time comes.
    await f.outbox.flush();
    expect(f.attempts).toHaveLength(2);
    f.clock.advance(2_000);
    await vi.waitFor(() => expect(f.attempts).toHaveLength(3));
    // A second fault doubles the wait.
    await vi.waitFor(() => expect(f.clock.pending()).toBe(1));
    f.clock.advance(3_999);
    await f.outbox.flush();
    expect(f.attempts).toHaveLength(3);
    f.clock.advance(1);
    await vi.waitFor(() => expect(f.sent.map((m) => m.body)).toEqual(["следующее", "застряло"]));
    expect(ids(f.attempts).filter((id) => id === stuck.clientMsgId)).toHaveLength(3);
    expect(f.clock.pending()).toBe(0);
  });

  it("stops the pass on a rate limit and tries again after the server's Retry-After", async () => {
    const f = outboxFixture();
    f.script.push(refusal(429, "rate_limited", "slow down", 30));
    await f.outbox.enqueue(DORI, "первое");
    f.clock.advance(1);
    await f.outbox.enqueue(DORI, "второе");
    await vi.waitFor(() => expect(f.clock.pending()).toBe(1));
    expect(bodies(f.attempts)).toEqual(["первое"]);
    f.clock.advance(29_000);
    expect(f.attempts).toHaveLength(1);
    f.clock.advance(1_000);
    await vi.waitFor(() => expect(f.sent.map((m) => m.body)).toEqual(["первое", "второе"]));
  });

  it("stops the pass on a network failure without a timer and leaves later items waiting", async () => {
    const f = outboxFixture();
    f.script.push("network");
    await f.outbox.enqueue(DORI, "первое");
    await f.outbox.enqueue(DORI, "второе");
    await vi.waitFor(() => expect(f.store.getState().items.map((i) => i.status)).toEqual(["pending", "pending"]));
    expect(f.attempts).toHaveLength(1);
    expect(f.clock.pending()).toBe(0);
  });
});

describe("Outbox during a flush", () => {
  async function blockedFirst() {
    const f = outboxFixture();
    const gate = deferred<void>();
    f.script.push(async (body) => {
      await gate.promise;
      return storedMessage(DORI, body, 1);
    });
    const first = await f.outbox.enqueue(DORI, "первое");
    const second = await f.outbox.enqueue(DORI, "второе");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    return { f, gate, first, second };
  }

  it("does not send or write back an item discarded while an earlier one waits", async () => {
    const { f, gate, second } = await blockedFirst();
    await f.outbox.discard(second.clientMsgId);
    gate.resolve();
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
    await f.outbox.flush();
    expect(bodies(f.attempts)).toEqual(["первое"]);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
  });

  it("sends nothing of a queue emptied by a sign-out and writes none of it back", async () => {
    const { f, gate } = await blockedFirst();
    await f.outbox.clear();
    gate.resolve();
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
    await f.outbox.flush();
    expect(bodies(f.attempts)).toEqual(["первое"]);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
  });

  it("does not write back a failing item the user discarded meanwhile", async () => {
    const f = outboxFixture();
    const gate = deferred<void>();
    f.script.push(async () => {
      await gate.promise;
      throw refusal(400, "validation_failed");
    });
    const item = await f.outbox.enqueue(DORI, "плохое");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    await f.outbox.discard(item.clientMsgId);
    gate.resolve();
    await new Promise((r) => setTimeout(r, 20));
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
  });

  it("turns a flush asked for during a pass into one more pass", async () => {
    const { f, gate } = await blockedFirst();
    await f.outbox.enqueue(DORI, "третье");
    gate.resolve();
    await vi.waitFor(() => expect(bodies(f.attempts)).toEqual(["первое", "второе", "третье"]));
  });

  it("makes the flush the returning connection asks for while an attempt meets the dead network", async () => {
    const f = outboxFixture({ online: false });
    const gate = deferred<void>();
    f.script.push(async () => {
      await gate.promise;
      throw new ApiError({ status: 0, code: "network", message: "fetch failed" });
    });
    const item = await f.outbox.enqueue(DORI, "без сети");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    // The connection is back before the failing attempt ends; nothing else will ask again.
    f.realtime.current = "online";
    await f.outbox.flush();
    gate.resolve();
    await vi.waitFor(() => expect(f.sent.map((m) => m.clientMsgId)).toEqual([item.clientMsgId]));
    expect(f.attempts.map((a) => a.via)).toEqual(["rest", "socket"]);
  });

  it.each([
    { name: "its record removed", fails: false },
    { name: "its record failing to go", fails: true },
  ])("reports an accepted message until onSent brings it, $name", async ({ fails }) => {
    const f = outboxFixture();
    const table = (await f.db.tables()).outbox;
    const answered = deferred<void>();
    const removed = deferred<void>();
    const remove = table.delete.bind(table);
    vi.spyOn(table, "delete").mockImplementationOnce((async (key: string) => {
      await removed.promise;
      if (fails) throw new Error("QuotaExceededError");
      return remove(key);
    }) as never);
    f.script.push(async (body) => {
      await answered.promise;
      return storedMessage(DORI, body, 1);
    });
    const item = await f.outbox.enqueue(DORI, "принято");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    expect(f.outbox.reports(item.clientMsgId)).toBe(false);
    answered.resolve();
    await vi.waitFor(() => expect(f.outbox.reports(item.clientMsgId)).toBe(true));
    expect(f.sent).toEqual([]);
    removed.resolve();
    await vi.waitFor(() => expect(f.sent.map((m) => m.clientMsgId)).toEqual([item.clientMsgId]));
    expect(f.outbox.reports(item.clientMsgId)).toBe(false);
    // A record that could not go stays queued; the server answers its next attempt with the message.
    expect(f.store.getState().items.map((i) => i.clientMsgId)).toEqual(fails ? [item.clientMsgId] : []);
  });

  it("still calls onSent when the echo removed the item before the ack", async () => {
    const f = outboxFixture();
    const gate = deferred<void>();
    f.script.push(async (body) => {
      await gate.promise;
      return storedMessage(DORI, body, 1);
    });
    const item = await f.outbox.enqueue(DORI, "эхо");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(1));
    f.outbox.acknowledge(item.clientMsgId);
    gate.resolve();
    await vi.waitFor(() => expect(f.sent.map((m) => m.clientMsgId)).toEqual([item.clientMsgId]));
  });
});

describe("Outbox items", () => {
  it("stores files only when there are some and builds the plain body from the item", async () => {
    const f = outboxFixture();
    const file = { attachmentId: "0190a000-0000-7000-8000-0000000000f1", name: "a.png", mime: "image/png", size: 3 };
    const plain = await f.outbox.enqueue(DORI, "текст", { files: [] });
    const withFile = await f.outbox.enqueue(DORI, "", { files: [file], replyToId: plain.clientMsgId });
    expect("files" in plain).toBe(false);
    expect("replyToId" in plain).toBe(false);
    await vi.waitFor(() => expect(f.attempts).toHaveLength(2));
    expect(f.attempts.map((a) => a.body)).toEqual([
      { clientMsgId: plain.clientMsgId, body: "текст", attachmentIds: [] },
      { clientMsgId: withFile.clientMsgId, body: "", attachmentIds: [file.attachmentId], replyToId: plain.clientMsgId },
    ]);
  });

  it("builds each attempt's body with prepare when given", async () => {
    const f = outboxFixture();
    const prepare = vi.fn((item: { clientMsgId: string }) => ({ clientMsgId: item.clientMsgId, envelopes: [], attachmentIds: [] }));
    const outbox = new Outbox({ ...f.deps, prepare });
    const item = await outbox.enqueue(DORI, "тайна");
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
    expect(prepare).toHaveBeenCalledTimes(1);
    expect(f.attempts[0]?.body).toEqual({ clientMsgId: item.clientMsgId, envelopes: [], attachmentIds: [] });
  });

  it("retry clears a failed item's error and sends it; an unknown id does nothing", async () => {
    const f = outboxFixture();
    f.script.push(refusal(400, "validation_failed", "nope"));
    const item = await f.outbox.enqueue(DORI, "снова");
    await vi.waitFor(() => expect(f.store.getState().items[0]?.status).toBe("failed"));
    await f.outbox.retry("0190a000-0000-7000-8000-00000000dead");
    expect(f.attempts).toHaveLength(1);
    await f.outbox.retry(item.clientMsgId);
    expect(await (await f.db.tables()).outbox.get(item.clientMsgId)).toEqual(expect.not.objectContaining({ error: expect.anything() }));
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
  });

  it("ends the flush with a failed save and can flush again", async () => {
    const f = outboxFixture();
    await f.outbox.enqueue(DORI, "x").catch(() => undefined);
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
    const put = vi.spyOn((await f.db.tables()).outbox, "put").mockRejectedValueOnce(new Error("QuotaExceededError"));
    f.store.getState().upsert({ clientMsgId: "0190a000-0000-7000-8000-0000000000c9", doriId: DORI, body: "y", createdAt: "2026-01-01T10:00:00.000Z", status: "pending" });
    await expect(f.outbox.flush()).rejects.toThrow("QuotaExceededError");
    put.mockRestore();
    await f.outbox.flush();
    expect(f.sent).toHaveLength(2);
  });
});

describe("useOutbox", () => {
  const it0 = (id: string, createdAt: string) => ({ clientMsgId: id, doriId: DORI, body: id, createdAt, status: "pending" as const });

  it("keeps items sorted by createdAt, equal times in their order, upsert replacing by id", () => {
    const store = createOutboxStore();
    store.getState().load([it0("c", "2026-01-02T00:00:00Z"), it0("a", "2026-01-01T00:00:00Z"), it0("b", "2026-01-01T00:00:00Z")]);
    expect(store.getState().items.map((i) => i.clientMsgId)).toEqual(["a", "b", "c"]);
    store.getState().upsert({ ...it0("a", "2026-01-03T00:00:00Z"), status: "failed" });
    expect(store.getState().items.map((i) => i.clientMsgId)).toEqual(["b", "c", "a"]);
    store.getState().remove("c");
    expect(store.getState().items.map((i) => i.clientMsgId)).toEqual(["b", "a"]);
  });
});

describe("Outbox writes", () => {
  /** Counts read-write transactions; the database must open after this (it binds the method then). */
  function countCommits() {
    const counted = { commits: 0 };
    const original = IDBDatabase.prototype.transaction;
    vi.spyOn(IDBDatabase.prototype, "transaction").mockImplementation(function (this: IDBDatabase, stores, mode, opts) {
      if (mode === "readwrite") counted.commits += 1;
      return original.call(this, stores, mode, opts);
    });
    return counted;
  }

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("drains a long queue in order, once each, with far fewer commits than messages", async () => {
    const counted = countCommits();
    const f = outboxFixture({ online: false });
    // Every enqueue starts a flush that tries the head of the queue by REST, in vain.
    f.script.push(...Array.from({ length: 100 }, () => "network" as const));
    const queued = [];
    for (let i = 0; i < 60; i += 1) {
      f.clock.advance(1);
      queued.push((await f.outbox.enqueue(DORI, `m${i}`)).clientMsgId);
    }
    await f.outbox.flush();
    // That page is gone: a pass of its outbox still running stops touching anything.
    f.outbox.reset();
    f.script.length = 0;
    const leftWhenSent: number[] = [];
    // The page again, with an onSent that looks at the store when it is called.
    const outbox = new Outbox({
      ...f.deps,
      onSent: (message, item) => {
        f.sent.push(message);
        // Reported only once the item is out of the queue.
        leftWhenSent.push(f.store.getState().items.filter((i) => i.clientMsgId === item.clientMsgId).length);
      },
    });
    f.realtime.current = "online";
    counted.commits = 0;
    await outbox.restore();
    await vi.waitFor(() => expect(f.sent).toHaveLength(queued.length));
    await outbox.flush();
    const socket = f.attempts.filter((a) => a.via === "socket");
    expect(ids(socket)).toEqual(queued);
    expect(f.sent.map((m) => m.clientMsgId)).toEqual(queued);
    expect(leftWhenSent.every((n) => n === 0)).toBe(true);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
    expect(counted.commits).toBeLessThan(queued.length / 2);
  });

  it("still marks an item sending while its acknowledgement is awaited, and takes it back on a timeout", async () => {
    const f = outboxFixture();
    const gate = deferred<void>();
    f.script.push("ok", async () => {
      await gate.promise;
      throw new ApiError({ status: 0, code: "network", message: "ack timeout" });
    });
    await f.outbox.enqueue(DORI, "первое");
    const second = await f.outbox.enqueue(DORI, "второе");
    await vi.waitFor(() => expect(f.attempts).toHaveLength(2));
    await vi.waitFor(async () => expect((await (await f.db.tables()).outbox.get(second.clientMsgId))?.status).toBe("sending"));
    expect(f.store.getState().items.map((i) => i.status)).toEqual(["sending"]);
    gate.resolve();
    await vi.waitFor(async () => expect((await (await f.db.tables()).outbox.get(second.clientMsgId))?.status).toBe("pending"));
    expect(f.store.getState().items.map((i) => i.status)).toEqual(["pending"]);
    expect(await (await f.db.tables()).outbox.count()).toBe(1);
  });

  it("never sends an item discarded right after it was queued, nor writes it back", async () => {
    const f = outboxFixture();
    const item = await f.outbox.enqueue(DORI, "передумал");
    await f.outbox.discard(item.clientMsgId);
    await f.outbox.flush();
    await new Promise((r) => setTimeout(r, 20));
    expect(f.attempts).toEqual([]);
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
  });

  it("never writes back an item the server's echo removed while it was being marked", async () => {
    const f = outboxFixture();
    f.script.push("ok", "ok");
    await f.outbox.enqueue(DORI, "первое");
    await vi.waitFor(() => expect(f.sent).toHaveLength(1));
    const gate = deferred<void>();
    f.script.splice(0, f.script.length, async (body) => {
      await gate.promise;
      return storedMessage(DORI, body, 9);
    });
    const item = await f.outbox.enqueue(DORI, "эхо");
    f.outbox.acknowledge(item.clientMsgId);
    gate.resolve();
    await new Promise((r) => setTimeout(r, 30));
    await f.outbox.flush();
    expect(await (await f.db.tables()).outbox.count()).toBe(0);
    expect(f.store.getState().items).toEqual([]);
  });
});

describe("bodies built ahead", () => {
  /** Items stored by an earlier page, then restored: the first send waits at the gate. */
  async function queuedBehindGate(count: number, prepare: NonNullable<OutboxDeps["prepare"]>, first: "ok" | "network" = "ok") {
    const f = outboxFixture();
    const outbox = new Outbox({ ...f.deps, prepare });
    const items: OutboxItem[] = Array.from({ length: count }, (_, i) => ({
      clientMsgId: `0190c000-0000-7000-8000-${String(i).padStart(12, "0")}`,
      doriId: DORI,
      body: `текст ${i}`,
      createdAt: new Date(Date.parse("2026-01-01T10:00:00Z") + i).toISOString(),
      status: "pending",
    }));
    await (await f.db.tables()).outbox.bulkPut(items);
    const gate = deferred<void>();
    f.script.push(async (body) => {
      await gate.promise;
      if (first === "network") throw new ApiError({ status: 0, code: "network", message: "connection closed" });
      return storedMessage(DORI, body, 1);
    });
    await outbox.restore();
    return { f, outbox, items, gate };
  }

  it("are built while the message before awaits its acknowledgement, and each serves one attempt", async () => {
    const prepare = vi.fn((item: OutboxItem) => ({ clientMsgId: item.clientMsgId, body: item.body, attachmentIds: [] }));
    const { f, outbox, items, gate } = await queuedBehindGate(PREPARE_AHEAD + 3, prepare);
    const built = () => prepare.mock.calls.map(([item]) => item.clientMsgId);
    // While the first waits, the next ones are built, never more than the limit.
    await vi.waitFor(() => expect(built()).toHaveLength(1 + PREPARE_AHEAD));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(built()).toEqual(items.slice(0, 1 + PREPARE_AHEAD).map((i) => i.clientMsgId));
    expect(f.attempts).toHaveLength(1);
    gate.resolve();
    await vi.waitFor(() => expect(f.sent).toHaveLength(items.length));
    await outbox.flush();
    // Sent in order, once each, every body built once.
    expect(ids(f.attempts)).toEqual(items.map((i) => i.clientMsgId));
    expect(prepare).toHaveBeenCalledTimes(items.length);
  });

  it.each<{ name: string; first: "ok" | "network"; built: number[] }>([
    // The body of 1 built ahead fails; at its turn it is built again, and sent.
    { name: "one that failed is built again at its turn", first: "ok", built: [0, 1, 2, 1] },
    // The first send meets a dead connection: the others' bodies are given up, and built anew.
    { name: "after a flush that ended offline every item is sealed anew", first: "network", built: [0, 1, 2, 0, 1, 2] },
  ])("$name", async ({ first, built }) => {
    let failNext = false;
    const prepare = vi.fn((item: OutboxItem) => {
      if (item.body === "текст 1" && failNext) {
        failNext = false;
        throw new Error("device keys are unreachable");
      }
      return { clientMsgId: item.clientMsgId, body: item.body, attachmentIds: [] };
    });
    failNext = true;
    const { f, outbox, items, gate } = await queuedBehindGate(3, prepare, first);
    await vi.waitFor(() => expect(prepare).toHaveBeenCalledTimes(3));
    gate.resolve();
    if (first === "network") {
      await vi.waitFor(() => expect(f.store.getState().items[0]?.status).toBe("pending"));
      await outbox.flush();
    }
    await vi.waitFor(() => expect(f.sent.map((m) => m.clientMsgId)).toEqual(items.map((i) => i.clientMsgId)));
    // Nothing was refused: a failure of a body built ahead is never the item's own.
    expect(f.store.getState().items).toEqual([]);
    expect(prepare.mock.calls.map(([item]) => Number(item.body.slice(-1)))).toEqual(built);
  });
});
