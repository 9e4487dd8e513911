import "./send-queue-window";
import type { SendMessageBodyInput } from "@vexo/shared";
import { QueryClient } from "@tanstack/react-query";
import { keys, type CachedChats } from "@/cache";
import { LocalDb, type OutboxItem } from "@/db";
import { LocalTables } from "@/db/tables";
import { createE2ee, type E2ee } from "@/e2ee";
import { ApiClient, createApi } from "@/lib/api";
import { RealtimeClient } from "@/lib/realtime";
import { createOnSent } from "@/lib/services/on-sent";
import { createPrepare } from "@/lib/services/prepare-body";
import { Outbox } from "@/outbox";
import { OutboxJournal } from "@/outbox/outbox-journal";
import type { Platform, SecureStore } from "@/platform";
import { createOutboxStore } from "@/stores/outbox";
import { median } from "../median";
import type { SendQueueConfig } from "./send-queue-window";

// The send path of an encrypted chat as the composition root wires it (the outbox over the real
// IndexedDB, bodies sealed by E2ee, the realtime client, the server's echo taken as the
// acknowledgement), and each of its parts alone beside it, all on the page's own clock. The
// platform is the page's: the browser's fetch and WebSocket in Chromium, the host's commands in
// the desktop window.

const ROUND_LIMIT_MS = 300_000;
const DB_NAME = "vexo-chat-send-queue-bench";

function memoryStore(): SecureStore {
  const values = new Map<string, string>();
  return {
    get: async (key) => values.get(key) ?? null,
    set: async (key, value) => void values.set(key, value),
    delete: async (key) => void values.delete(key),
  };
}

interface Wired {
  config: SendQueueConfig;
  db: LocalDb;
  e2ee: E2ee;
  realtime: RealtimeClient;
  outbox: Outbox;
  prepare: (item: OutboxItem) => Promise<SendMessageBodyInput>;
  timed: { sealMs: number; sendMs: number };
  onSent: () => void;
}

/** Read-write transactions the page opened, by the stores they wrote. */
const commits = new Map<string, number>();
const openTransaction = IDBDatabase.prototype.transaction;
IDBDatabase.prototype.transaction = function (this: IDBDatabase, ...args: Parameters<IDBDatabase["transaction"]>) {
  const [stores, mode] = args;
  if (mode === "readwrite") {
    const name = typeof stores === "string" ? stores : [...stores].join("+");
    commits.set(name, (commits.get(name) ?? 0) + 1);
  }
  return openTransaction.apply(this, args);
};

let wired: Wired | null = null;
const need = () => {
  if (wired === null) throw new Error("the page was not started");
  return wired;
};

function apiForPlatform(platform: Platform, apiUrl: string, token: string) {
  const http = new ApiClient(apiUrl, platform.http);
  http.setTokenProvider({ getAccessToken: async () => token, onUnauthorized: async () => null });
  return createApi(http);
}

/** A new task, without the clamp that nested timers get. */
const tasks = new MessageChannel();
const nextTask = () => new Promise<void>((resolve) => {
  tasks.port1.onmessage = () => resolve();
  tasks.port2.postMessage(null);
});

function item(doriId: string, body: string): OutboxItem {
  return { clientMsgId: crypto.randomUUID(), doriId, body, createdAt: new Date().toISOString(), status: "pending" };
}

/** Puts the bench's operations on `window.sendQueue`, over the platform `makePlatform` builds. */
export function installSendQueue(makePlatform: () => Platform): void {
  const platform = makePlatform();
  const apiFor = (apiUrl: string, token: string) => apiForPlatform(platform, apiUrl, token);
  window.sendQueue = {
    async start(config) {
      await LocalTables.delete(DB_NAME);
      const db = new LocalDb(DB_NAME);
      // The peer's device, registered so that the chat has someone to seal for.
      const peerDb = new LocalDb(`${DB_NAME}-peer`);
      await createE2ee({ api: apiFor(config.apiUrl, config.peer.accessToken), store: memoryStore(), db: peerDb, deviceId: () => "bench-peer" }).init();
      const api = apiFor(config.apiUrl, config.me.accessToken);
      const e2ee = createE2ee({ api, store: memoryStore(), db, deviceId: () => "bench-sender" });
      await e2ee.init();
      const queryClient = new QueryClient();
      const chat = await api.chats.get(config.doriId);
      if (!chat?.isE2ee) throw new Error("the bench chat is not encrypted");
      queryClient.setQueryData<CachedChats>(keys.chats, { chats: [chat] });
      const meId = () => config.me.id;
      const timed = { sealMs: 0, sendMs: 0 };
      const prepareBody = createPrepare({ queryClient, api, e2ee, meId });
      const prepare = async (queued: OutboxItem) => {
        const started = performance.now();
        try {
          return await prepareBody(queued);
        } finally {
          timed.sealMs += performance.now() - started;
        }
      };
      let online: () => void = () => undefined;
      const isOnline = new Promise<void>((resolve) => (online = resolve));
      const realtime: RealtimeClient = new RealtimeClient({
        url: config.wsUrl,
        platform,
        getToken: async () => config.me.accessToken,
        onEvent: (event) => {
          if (event.type === "message.new" && event.message.senderId === config.me.id) wired?.outbox.acknowledge(event.message.clientMsgId);
        },
        onStatus: (status) => {
          if (status !== "online") return;
          online();
          void wired?.outbox.flush().catch(() => undefined);
        },
        onAuthFailure: () => undefined,
        random: () => 0,
      });
      const sendTimed = {
        get current() {
          return realtime.current;
        },
        async sendMessage(doriId: string, body: SendMessageBodyInput, timeoutMs?: number) {
          const started = performance.now();
          try {
            return await realtime.sendMessage(doriId, body, timeoutMs);
          } finally {
            timed.sendMs += performance.now() - started;
          }
        },
      };
      const stored = createOnSent({ queryClient, e2ee, meId });
      const next: Wired = {
        config,
        db,
        e2ee,
        realtime,
        prepare,
        timed,
        onSent: () => undefined,
        outbox: new Outbox({
          db,
          api,
          realtime: sendTimed,
          prepare,
          store: createOutboxStore(),
          onSent: (message, sent) => {
            stored(message, sent);
            next.onSent();
          },
        }),
      };
      wired = next;
      realtime.start();
      await isOnline;
    },

    async parts(count) {
      const { config, db, realtime, prepare } = need();
      const seal: number[] = [];
      const devices: number[] = [];
      const write: number[] = [];
      const roundTrip: number[] = [];
      const api = apiFor(config.apiUrl, config.me.accessToken);
      const journal = new OutboxJournal(db);
      for (let i = 0; i < count; i += 1) {
        const one = item(config.doriId, `часть ${i}`);
        let started = performance.now();
        await api.keys.forDori(config.doriId);
        devices.push(performance.now() - started);
        started = performance.now();
        const body = await prepare(one);
        seal.push(performance.now() - started);
        started = performance.now();
        await journal.put(one);
        write.push(performance.now() - started);
        started = performance.now();
        await realtime.sendMessage(config.doriId, body);
        roundTrip.push(performance.now() - started);
        await journal.delete(one.clientMsgId);
      }
      return { sealMs: median(seal), devicesMs: median(devices), writeMs: median(write), roundTripMs: median(roundTrip) };
    },

    async queue(messages) {
      const current = need();
      const { outbox, timed, config } = current;
      timed.sealMs = 0;
      timed.sendMs = 0;
      let sent = 0;
      let last: () => void = () => undefined;
      const all = new Promise<void>((resolve) => (last = resolve));
      current.onSent = () => {
        sent += 1;
        if (sent === messages) last();
      };
      commits.clear();
      const started = performance.now();
      // One text a task, as a composer hands them over: each enqueue is under way before the
      // next, none waits for the one before it to be written.
      const queued: Promise<OutboxItem>[] = [];
      for (let i = 0; i < messages; i += 1) {
        queued.push(outbox.enqueue(config.doriId, `Сообщение ${i + 1}`));
        await nextTask();
      }
      const clientMsgIds = (await Promise.all(queued)).map((q) => q.clientMsgId);
      const enqueueMs = performance.now() - started;
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([
        all,
        new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`only ${sent} of ${messages} were accepted`)), ROUND_LIMIT_MS))),
      ]).finally(() => clearTimeout(timer));
      const totalMs = performance.now() - started;
      return { clientMsgIds, totalMs, enqueueMs, sealMs: timed.sealMs, sendMs: timed.sendMs, commits: Object.fromEntries(commits) };
    },

    async stop() {
      const current = need();
      wired = null;
      current.realtime.stop();
      (await current.db.tables()).close();
      await LocalTables.delete(DB_NAME);
    },
  };
  window.sendQueueReady = true;
}
