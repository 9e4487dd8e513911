import type { Message, SendMessageBodyInput } from "@vexo/shared";
import type { LocalDb, OutboxFile, OutboxItem } from "@/db";
import { useOutbox, type OutboxStore } from "@/stores/outbox";
import { failureText, judgeFailure } from "./delivery-outcome";
import { OutboxJournal } from "./outbox-journal";
import { systemClock, type OutboxApi, type OutboxClock, type OutboxDeps, type OutboxRealtime } from "./outbox-deps";

export const ACK_TIMEOUT_MS = 15_000;
/** First wait before a message the server could not take is tried again; doubles up to the cap. */
export const RETRY_BASE_MS = 2_000;
export const RETRY_CAP_MS = 60_000;
/**
 * Bodies built ahead for the items after the one awaiting its acknowledgement. Sealing asks the
 * server for the chat's devices, a round trip of its own: built while the message before is on
 * its way, the bodies of a queue share those requests and none waits for one at its turn.
 */
export const PREPARE_AHEAD = 16;

type Delivery = "ok" | "offline" | "held" | "failed" | "skipped";

export interface EnqueueOptions {
  replyToId?: string;
  files?: OutboxFile[];
}

/**
 * Queued messages, kept in the local database until the server accepts them, delivered one at a
 * time with the same `clientMsgId` on every attempt.
 */
export class Outbox {
  private readonly db: LocalDb;
  private readonly journal: OutboxJournal;
  private readonly api: OutboxApi;
  private readonly realtime: OutboxRealtime;
  private readonly prepare?: OutboxDeps["prepare"];
  private readonly onSent: OutboxDeps["onSent"];
  private readonly store: OutboxStore;
  private readonly clock: OutboxClock;
  private readonly uuid: () => string;

  private flushing = false;
  private again = false;
  /** Bumped by `reset`, so that a pass started for an earlier sign-in stops touching anything. */
  private epoch = 0;
  /** Items the server could not take yet: not tried again before their time. */
  private readonly held = new Map<string, { until: number; attempts: number }>();
  /** A rate limit holds every message until this time. */
  private pausedUntil = 0;
  private retryTimer: unknown = null;
  /**
   * Items on their way out of the queue (discarded, or accepted and being removed). A write
   * issued after their delete would put the record back, so none is issued for them.
   */
  private readonly leaving = new Set<string>();
  /** Items the server has accepted whose message `onSent` is still to bring into the page. */
  private readonly reporting = new Set<string>();
  /** Writes a pass left running behind its sends, with what follows each in the store. */
  private readonly behind = new Set<Promise<void>>();
  /** The first failure among them, which ends the flush. */
  private behindFailure: { error: unknown } | null = null;
  /** Bodies built ahead, each for the next attempt of its item (undefined: building failed). */
  private readonly ahead = new Map<string, Promise<SendMessageBodyInput | undefined>>();

  constructor(deps: OutboxDeps) {
    this.db = deps.db;
    this.journal = new OutboxJournal(deps.db);
    this.api = deps.api;
    this.realtime = deps.realtime;
    this.prepare = deps.prepare;
    this.onSent = deps.onSent;
    this.store = deps.store ?? useOutbox;
    this.clock = deps.clock ?? systemClock;
    this.uuid = deps.uuid ?? (() => crypto.randomUUID());
  }

  async enqueue(doriId: string, body: string, options: EnqueueOptions = {}): Promise<OutboxItem> {
    const item: OutboxItem = {
      clientMsgId: this.uuid(),
      doriId,
      body,
      ...(options.replyToId !== undefined ? { replyToId: options.replyToId } : {}),
      ...(options.files !== undefined && options.files.length > 0 ? { files: options.files } : {}),
      createdAt: new Date(this.clock.now()).toISOString(),
      status: "pending",
    };
    await this.save(item);
    void this.flush().catch(() => undefined);
    return item;
  }

  async restore(): Promise<void> {
    await this.caughtUp();
    const stored = await (await this.db.tables()).outbox.toArray();
    // A `sending` item was cut off by a reload or a crash; the table learns on its next save.
    this.store.getState().load(stored.map((i) => (i.status === "sending" ? { ...i, status: "pending" } : i)));
    void this.flush().catch(() => undefined);
  }

  async retry(clientMsgId: string): Promise<void> {
    const item = this.find(clientMsgId);
    if (item === undefined) return;
    const { error: _dropped, ...rest } = item;
    this.held.delete(clientMsgId);
    await this.save({ ...rest, status: "pending" });
    void this.flush().catch(() => undefined);
  }

  async discard(clientMsgId: string): Promise<void> {
    this.held.delete(clientMsgId);
    this.ahead.delete(clientMsgId);
    this.leaving.add(clientMsgId);
    try {
      await this.journal.delete(clientMsgId);
      this.store.getState().remove(clientMsgId);
    } finally {
      this.leaving.delete(clientMsgId);
    }
  }

  acknowledge(clientMsgId: string): void {
    // The server's echo of a message it has just acknowledged finds the removal already on its
    // way; a second, urgent delete would cost one strict commit per message of a draining queue.
    if (this.leaving.has(clientMsgId)) return;
    void this.discard(clientMsgId).catch(() => undefined);
  }

  /**
   * Whether the server has accepted this message and `onSent` is still to come for it: the
   * server's echo of it then brings nothing the acknowledgement did not.
   */
  reports(clientMsgId: string): boolean {
    return this.reporting.has(clientMsgId);
  }

  /** Forgets the retry state of the sign-in that ends; its table and store are emptied by the caller. */
  reset(): void {
    this.epoch += 1;
    this.held.clear();
    this.ahead.clear();
    this.pausedUntil = 0;
    if (this.retryTimer !== null) this.clock.clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Local sign-out: every queued item goes, stored ones included, and nothing of them is sent. */
  async clear(): Promise<void> {
    this.reset();
    await this.journal.clear();
    this.store.getState().load([]);
  }

  async flush(): Promise<void> {
    if (this.flushing) {
      this.again = true;
      return;
    }
    this.flushing = true;
    this.behindFailure = null;
    const epoch = this.epoch;
    try {
      let more = true;
      while (more && epoch === this.epoch) {
        this.again = false;
        const wasOnline = this.realtime.current === "online";
        const result = await this.pass(epoch);
        // Bodies built while the connection was failing are not used once it is back.
        if (result === "offline") this.ahead.clear();
        // A pass that met the dead network ends the flush, so messages queued meanwhile do not
        // each knock on it again; but a connection that came back during the pass asked for its
        // flush only once, while this one was still failing, and gets it.
        more = this.again && (result === "done" || (!wasOnline && this.realtime.current === "online"));
      }
    } finally {
      // A body is built for one attempt; the next flush seals its items anew.
      this.ahead.clear();
      this.flushing = false;
      this.armRetry();
    }
  }

  private async pass(epoch: number): Promise<"done" | "offline"> {
    if (this.pausedUntil > this.clock.now()) return "offline";
    const ids = this.store
      .getState()
      .items.filter((i) => i.status === "pending")
      .map((i) => i.clientMsgId);
    let result: "done" | "offline" = "done";
    let streaming = false;
    try {
      for (const id of ids) {
        if (epoch !== this.epoch) break;
        this.throwBehindFailure();
        const outcome = await this.deliver(id, epoch, streaming);
        if (outcome === "offline") {
          result = "offline";
          break;
        }
        if (outcome !== "skipped") streaming = outcome === "ok";
      }
    } finally {
      await this.caughtUp();
    }
    this.throwBehindFailure();
    return result;
  }

  /**
   * One item. While the server is taking one message after another (`streaming`: the item before
   * this one was just accepted), the `sending` mark and the removal after the acknowledgement are
   * written behind the sends, and the journal commits each group of them in one transaction: a
   * strict commit before every send would make a long queue drain at disk speed instead of
   * network speed. Neither write guards anything a send depends on: a reload takes `sending` as
   * `pending`, and an item sent again after a lost removal keeps its `clientMsgId`, so the
   * server answers with the message it already has. Otherwise the mark is saved before the send.
   */
  private async deliver(clientMsgId: string, epoch: number, streaming: boolean): Promise<Delivery> {
    // The list of a pass is only a plan: the user may have discarded an item, or a sign-out
    // emptied the queue, while an earlier item waited for its acknowledgement.
    const current = this.find(clientMsgId);
    if (current === undefined || current.status !== "pending" || this.isHeld(clientMsgId)) return "skipped";
    const item: OutboxItem = { ...current, status: "sending" };
    if (streaming) {
      this.writeBehind(this.journal.put(item, "soon"), () => {
        if (epoch === this.epoch && this.find(clientMsgId) !== undefined) this.store.getState().upsert(item);
      });
    } else {
      await this.save(item);
      if (epoch !== this.epoch || this.find(clientMsgId) === undefined) return "skipped";
    }

    let stored: Message;
    try {
      const body = await this.buildBody(item);
      // Building an encrypted body takes a while; the user may have discarded the item meanwhile.
      if (epoch !== this.epoch || this.find(clientMsgId) === undefined) return "skipped";
      this.buildAhead(clientMsgId);
      const answer =
        this.realtime.current === "online"
          ? await this.realtime.sendMessage(item.doriId, body, ACK_TIMEOUT_MS)
          : await this.api.chats.send(item.doriId, body);
      if (answer === undefined) throw new Error("the server answered the message with no record");
      stored = answer;
    } catch (error) {
      return this.settleFailure(item, error, epoch);
    }
    this.held.delete(clientMsgId);
    this.leaving.add(clientMsgId);
    this.reporting.add(clientMsgId);
    this.writeBehind(
      this.journal.delete(clientMsgId, "soon"),
      () => {
        this.leaving.delete(clientMsgId);
        this.reporting.delete(clientMsgId);
        this.store.getState().remove(clientMsgId);
        this.onSent(stored, item);
      },
      () => {
        this.leaving.delete(clientMsgId);
        this.reporting.delete(clientMsgId);
        // The server holds the message whatever became of its record here, and its echo was
        // left to this call: the record stays queued, and a later attempt is answered with it.
        this.onSent(stored, item);
      },
    );
    return "ok";
  }

  private writeBehind(write: Promise<void>, then: () => void, otherwise: () => void = () => undefined) {
    const tracked: Promise<void> = write.then(then, (error: unknown) => {
      otherwise();
      this.behindFailure ??= { error };
    });
    this.behind.add(tracked);
    void tracked.finally(() => this.behind.delete(tracked));
  }

  /** Waits for every write already asked for, and what follows each of them in the store. */
  private async caughtUp() {
    this.journal.hurryUp();
    while (this.behind.size > 0) await Promise.all([...this.behind]);
  }

  private throwBehindFailure() {
    const failure = this.behindFailure;
    this.behindFailure = null;
    if (failure !== null) throw failure.error;
  }

  private async settleFailure(item: OutboxItem, error: unknown, epoch: number): Promise<Delivery> {
    const kind = judgeFailure(error);
    // Gone meanwhile (discarded, echoed by the server, signed out): never written back.
    const stillQueued = epoch === this.epoch && this.find(item.clientMsgId) !== undefined;
    if (kind === "failed") {
      if (stillQueued) await this.save({ ...item, status: "failed", error: failureText(error) });
      return "failed";
    }
    if (stillQueued) await this.save({ ...item, status: "pending" });
    if (kind === "offline") return "offline";
    if (!stillQueued) return "held";
    const until = this.hold(item.clientMsgId, error);
    // A rate limit holds for every message, so the queue waits; a server fault may be this one's.
    if (!judgeRateLimited(error)) return "held";
    this.pausedUntil = until;
    return "offline";
  }

  private hold(clientMsgId: string, error: unknown) {
    const attempts = (this.held.get(clientMsgId)?.attempts ?? 0) + 1;
    const after = retryAfterMs(error);
    const backoff = Math.min(RETRY_CAP_MS, RETRY_BASE_MS * 2 ** (attempts - 1));
    const until = this.clock.now() + Math.max(after, backoff);
    this.held.set(clientMsgId, { until, attempts });
    return until;
  }

  private isHeld(clientMsgId: string) {
    const hold = this.held.get(clientMsgId);
    return hold !== undefined && hold.until > this.clock.now();
  }

  private armRetry() {
    if (this.retryTimer !== null) this.clock.clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (this.held.size === 0) return;
    const next = Math.min(...[...this.held.values()].map((h) => h.until));
    this.retryTimer = this.clock.setTimeout(
      () => {
        this.retryTimer = null;
        void this.flush().catch(() => undefined);
      },
      Math.max(0, next - this.clock.now()),
    );
  }

  private async buildBody(item: OutboxItem): Promise<SendMessageBodyInput> {
    const early = this.ahead.get(item.clientMsgId);
    this.ahead.delete(item.clientMsgId);
    // One built ahead that failed is built again now, so a failure is always this attempt's own.
    const built = early === undefined ? undefined : await early;
    if (built !== undefined) return built;
    if (this.prepare) return this.prepare(item);
    return {
      clientMsgId: item.clientMsgId,
      body: item.body,
      attachmentIds: (item.files ?? []).map((f) => f.attachmentId),
      ...(item.replyToId !== undefined ? { replyToId: item.replyToId } : {}),
    };
  }

  /**
   * Starts building the bodies of the pending items queued after this one, up to `PREPARE_AHEAD`,
   * once half of those built before are used: a group started together shares one device request.
   */
  private buildAhead(clientMsgId: string) {
    const prepare = this.prepare;
    if (prepare === undefined || this.ahead.size > PREPARE_AHEAD / 2) return;
    const items = this.store.getState().items;
    const from = items.findIndex((i) => i.clientMsgId === clientMsgId);
    for (let i = from + 1; i < items.length && this.ahead.size < PREPARE_AHEAD; i++) {
      const next = items[i]!;
      const id = next.clientMsgId;
      if (next.status !== "pending" || this.ahead.has(id) || this.leaving.has(id) || this.isHeld(id)) continue;
      this.ahead.set(
        id,
        Promise.resolve()
          .then(() => prepare(next))
          .catch(() => undefined),
      );
    }
  }

  /** A queued item, unless it is on its way out of the queue. */
  private find(clientMsgId: string) {
    if (this.leaving.has(clientMsgId)) return undefined;
    return this.store.getState().items.find((i) => i.clientMsgId === clientMsgId);
  }

  /** A strict write of the whole record, then the store. */
  private async save(item: OutboxItem) {
    await this.journal.put(item);
    if (!this.leaving.has(item.clientMsgId)) this.store.getState().upsert(item);
  }
}

function judgeRateLimited(error: unknown) {
  return typeof error === "object" && error !== null && (error as { code?: unknown }).code === "rate_limited";
}

function retryAfterMs(error: unknown) {
  const sec = (error as { retryAfterSec?: unknown } | null)?.retryAfterSec;
  return typeof sec === "number" && Number.isFinite(sec) && sec > 0 ? sec * 1000 : 0;
}
