import "../bench-window";
import type { OutboxBenchConfig } from "../bench-window";
import { LocalDb } from "@/db";
import { LocalTables } from "@/db/tables";
import { ApiClient, createApi } from "@/lib/api";
import { RealtimeClient } from "@/lib/realtime";
import { Outbox } from "@/outbox";
import { createWebPlatform } from "@/platform/web";
import { createOutboxStore, type OutboxStore } from "@/stores/outbox";

// The outbox as the composition root wires it, over the browser platform and the real
// IndexedDB, and the realtime client alone beside it: every figure is taken here, on the page's
// own clock, so that nothing of the driver's round trips is in it.

/** Longer than any round takes; a round that stalls fails instead of hanging the run. */
const ROUND_LIMIT_MS = 120_000;

interface Progress {
  expected: number;
  acked: number;
}

interface Round {
  db: LocalTables;
  outbox: Outbox;
  dbName: string;
  progress: Progress;
  allAcked: Promise<void>;
}

let config: OutboxBenchConfig | null = null;
let realtime: RealtimeClient | null = null;
let api: ReturnType<typeof createApi> | null = null;
let round: Round | null = null;
let online: () => void = () => undefined;
/** REST sends under way, and when the last one settled: how the page tells the queue is at rest. */
const rest = { inFlight: 0, settledAt: 0 };
/** Quiet for this long, nothing under way: no flush started while queueing is still running. */
const AT_REST_MS = 200;

const need = <T>(value: T | null, what: string): T => {
  if (value === null) throw new Error(`the bench page has no ${what} yet`);
  return value;
};

/** Asks for the connection and answers how long it took to come online. */
function comeOnline(client: RealtimeClient): Promise<number> {
  const start = performance.now();
  return new Promise((resolve) => {
    online = () => resolve(performance.now() - start);
    client.start();
  });
}

function within<T>(work: Promise<T>, what: () => string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(what())), ROUND_LIMIT_MS);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/** Until no REST send is under way, none has settled for a while and no item is marked sending. */
async function atRest(store: OutboxStore) {
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    const sending = store.getState().items.some((i) => i.status === "sending");
    if (!sending && rest.inFlight === 0 && performance.now() - rest.settledAt >= AT_REST_MS) return;
  }
}

/**
 * Read-write transactions the page has opened, each a strict commit: how many the drain costs
 * tells a write grouped behind the sends from one forced out on its own.
 */
const commits = { count: 0, relaxed: 0 };
const openTransaction = IDBDatabase.prototype.transaction;
IDBDatabase.prototype.transaction = function (this: IDBDatabase, ...args: Parameters<IDBDatabase["transaction"]>) {
  const [, mode, options] = args;
  if (mode === "readwrite") {
    commits.count += 1;
    if (options?.durability !== "strict") commits.relaxed += 1;
  }
  return openTransaction.apply(this, args);
};

window.outboxBench = {
  start(next) {
    config = next;
    const platform = createWebPlatform();
    const http = new ApiClient(next.apiUrl, platform.http);
    http.setTokenProvider({ getAccessToken: async () => next.accessToken, onUnauthorized: async () => null });
    const endpoints = createApi(http);
    api = {
      ...endpoints,
      chats: {
        ...endpoints.chats,
        send: async (doriId, body) => {
          rest.inFlight += 1;
          try {
            return await endpoints.chats.send(doriId, body);
          } finally {
            rest.inFlight -= 1;
            rest.settledAt = performance.now();
          }
        },
      },
    };
    realtime = new RealtimeClient({
      url: next.wsUrl,
      platform,
      getToken: async () => next.accessToken,
      onEvent: (event) => {
        if (next.acknowledgeEcho && event.type === "message.new" && event.message.senderId === next.meId)
          round?.outbox.acknowledge(event.message.clientMsgId);
      },
      onStatus: (status) => {
        if (status !== "online") return;
        online();
        void round?.outbox.flush().catch(() => undefined);
      },
      onAuthFailure: () => undefined,
      random: () => 0,
    });
  },

  async direct(doriId) {
    const { messages } = need(config, "config");
    const client = need(realtime, "realtime client");
    const connectMs = await comeOnline(client);
    const start = performance.now();
    for (let i = 0; i < messages; i += 1)
      await client.sendMessage(doriId, { clientMsgId: crypto.randomUUID(), body: `direct ${i}`, attachmentIds: [] });
    const sendMs = performance.now() - start;
    client.stop();
    return { connectMs, sendMs };
  },

  async queue(doriId, dbName) {
    const { messages } = need(config, "config");
    const db = new LocalTables(dbName);
    const progress: Progress = { expected: messages, acked: 0 };
    let lastAck: () => void = () => undefined;
    const allAcked = new Promise<void>((resolve) => (lastAck = resolve));
    const store = createOutboxStore();
    const outbox = new Outbox({
      db: LocalDb.over(db),
      api: need(api, "REST client"),
      realtime: need(realtime, "realtime client"),
      store,
      onSent: () => {
        progress.acked += 1;
        if (progress.acked === progress.expected) lastAck();
      },
    });
    round = { db, outbox, dbName, progress, allAcked };
    await db.open();
    const clientMsgIds: string[] = [];
    const before = commits.count;
    const start = performance.now();
    for (let i = 0; i < messages; i += 1) clientMsgIds.push((await outbox.enqueue(doriId, `queued ${i}`)).clientMsgId);
    const enqueueMs = performance.now() - start;
    // Every flush the queueing started meets the unreachable server and stops. A flush still
    // running when the connection comes would swallow the flush that the online status asks
    // for, so delivery starts only from a queue at rest.
    await within(atRest(store), () => "the queue did not come to rest");
    return { clientMsgIds, enqueueMs, commits: commits.count - before, relaxed: commits.relaxed };
  },

  async deliver() {
    const current = need(round, "queued round");
    const client = need(realtime, "realtime client");
    const before = commits.count;
    const start = performance.now();
    const connectMs = await comeOnline(client);
    const { progress } = current;
    await within(current.allAcked, () => `only ${progress.acked} of ${progress.expected} messages left the outbox`);
    const totalMs = performance.now() - start;
    const drainCommits = commits.count - before;
    client.stop();
    // Removals of echoed messages may still be committing behind the last acknowledgement.
    let left = await current.db.outbox.count();
    for (let waited = 0; left > 0 && waited < 2_000; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      left = await current.db.outbox.count();
    }
    return { connectMs, totalMs, left, commits: drainCommits, relaxed: commits.relaxed };
  },

  async commitProbe(count) {
    const name = "vexo-chat-bench-probe";
    const db = new LocalTables(name);
    await db.open();
    const times: number[] = [];
    for (let i = 0; i < count; i += 1) {
      const start = performance.now();
      await db.outbox.put({
        clientMsgId: crypto.randomUUID(),
        doriId: crypto.randomUUID(),
        body: `probe ${i}`,
        createdAt: new Date().toISOString(),
        status: "pending",
      });
      times.push(performance.now() - start);
    }
    db.close();
    await LocalTables.delete(name);
    times.sort((a, b) => a - b);
    return times[times.length >> 1] ?? 0;
  },

  async finish() {
    const current = need(round, "queued round");
    round = null;
    current.db.close();
    await LocalTables.delete(current.dbName);
  },
};
window.outboxBenchReady = true;
