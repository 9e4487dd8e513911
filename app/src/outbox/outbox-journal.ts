import type { LocalDb, OutboxItem } from "@/db";

/**
 * How long a write that nobody waits for may sit before its group commits: long enough to
 * gather the marks and removals of many messages of a queue being drained, and about one frame,
 * so a sent message leaves the unsent rows no later than the user could see.
 */
export const GROUP_WINDOW_MS = 16;

type RecordWrite = { kind: "put"; item: OutboxItem } | { kind: "delete"; clientMsgId: string };
type Write = RecordWrite | { kind: "clear" };

/** `now`: a caller waits for it; `soon`: written behind the work, may wait for its group. */
export type Urgency = "now" | "soon";

interface Waiter {
  write: Write;
  urgency: Urgency;
  resolve: () => void;
  reject: (error: unknown) => void;
}

/**
 * The outbox table's one writer. Every commit is strict, and a strict commit is the slowest step
 * of a delivery, so at most one transaction runs at a time and the writes asked for meanwhile go
 * into the next one. A write answers once the transaction that holds it has committed, or
 * rejects with that transaction's failure.
 */
export class OutboxJournal {
  private queued: Waiter[] = [];
  private committing = false;
  private hurry = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly db: LocalDb) {}

  put(item: OutboxItem, urgency: Urgency = "now"): Promise<void> {
    return this.push({ kind: "put", item }, urgency);
  }

  delete(clientMsgId: string, urgency: Urgency = "now"): Promise<void> {
    return this.push({ kind: "delete", clientMsgId }, urgency);
  }

  clear(): Promise<void> {
    return this.push({ kind: "clear" }, "now");
  }

  /** Commits everything queued without waiting for the group window. */
  hurryUp(): void {
    if (this.queued.length === 0) return;
    this.hurry = true;
    this.start();
  }

  private push(write: Write, urgency: Urgency): Promise<void> {
    const answer = new Promise<void>((resolve, reject) => this.queued.push({ write, urgency, resolve, reject }));
    if (urgency === "now") this.hurryUp();
    else this.timer ??= setTimeout(() => this.hurryUp(), GROUP_WINDOW_MS);
    return answer;
  }

  private start() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.committing) void this.drain();
  }

  private async drain(): Promise<void> {
    this.committing = true;
    while (this.queued.length > 0 && (this.hurry || this.queued.some((w) => w.urgency === "now"))) {
      this.hurry = false;
      const batch = this.queued;
      this.queued = [];
      try {
        await this.commit(batch.map((w) => w.write));
        for (const waiter of batch) waiter.resolve();
      } catch (error) {
        for (const waiter of batch) waiter.reject(error);
      }
    }
    this.committing = false;
    if (this.queued.length > 0) this.timer ??= setTimeout(() => this.hurryUp(), GROUP_WINDOW_MS);
  }

  /**
   * The writes of one batch in one transaction, with the outcome of making them in the order
   * they were asked for: what a later write of the same record, or a clear, replaces is left out.
   */
  private async commit(writes: Write[]): Promise<unknown> {
    let cleared = false;
    const last = new Map<string, RecordWrite>();
    for (const write of writes) {
      if (write.kind === "clear") {
        cleared = true;
        last.clear();
        continue;
      }
      const key = write.kind === "put" ? write.item.clientMsgId : write.clientMsgId;
      last.delete(key);
      last.set(key, write);
    }
    const tables = await this.db.tables();
    const table = tables.outbox;
    const records = [...last.values()];
    if (!cleared && records.length === 1) {
      const only = records[0]!;
      return only.kind === "put" ? table.put(only.item) : table.delete(only.clientMsgId);
    }
    // Each record is written once, so the order between records does not matter.
    const puts = records.flatMap((w) => (w.kind === "put" ? [w.item] : []));
    const deletes = records.flatMap((w) => (w.kind === "delete" ? [w.clientMsgId] : []));
    return tables.transaction("rw", table, async () => {
      if (cleared) await table.clear();
      await Promise.all([puts.length > 0 ? table.bulkPut(puts) : null, deletes.length > 0 ? table.bulkDelete(deletes) : null]);
    });
  }
}
