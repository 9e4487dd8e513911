import "../support/outbox-window";
import type { Attempt, OutboxPageConfig } from "../support/outbox-window";
import { LocalDb } from "@/db";
import { ApiClient, createApi } from "@/lib/api";
import { RealtimeClient } from "@/lib/realtime";
import { Outbox } from "@/outbox";
import { createWebPlatform } from "@/platform/web";
import { createOutboxStore } from "@/stores/outbox";

// The outbox as the composition root wires it, over the browser platform and the real
// IndexedDB: flushed whenever the socket comes online, and settled by the server's echo of an
// own message.

let outbox: Outbox | null = null;
let realtime: RealtimeClient | null = null;
let db: LocalDb | null = null;
const store = createOutboxStore();
const attempts: Attempt[] = [];
const sent: string[] = [];

const need = <T>(value: T | null): T => {
  if (value === null) throw new Error("the outbox page was not started");
  return value;
};

window.outboxPage = {
  async start(config: OutboxPageConfig) {
    const platform = createWebPlatform();
    const http = new ApiClient(config.apiUrl, platform.http);
    http.setTokenProvider({ getAccessToken: async () => config.accessToken, onUnauthorized: async () => null });
    const api = createApi(http);
    let box: Outbox | null = null;
    const client = new RealtimeClient({
      url: config.wsUrl,
      platform,
      getToken: async () => config.accessToken,
      onEvent: (event) => {
        if (event.type === "message.new" && event.message.senderId === config.meId) box?.acknowledge(event.message.clientMsgId);
      },
      onStatus: (status) => {
        if (status === "online") void box?.flush().catch(() => undefined);
      },
      onAuthFailure: () => undefined,
      random: () => 0,
    });
    db = new LocalDb(config.dbName);
    box = new Outbox({
      db,
      api: {
        chats: {
          send: (doriId, body) => {
            attempts.push({ clientMsgId: body.clientMsgId, via: "rest" });
            return api.chats.send(doriId, body);
          },
        },
      },
      realtime: {
        get current() {
          return client.current;
        },
        sendMessage: (doriId, body) => {
          attempts.push({ clientMsgId: body.clientMsgId, via: "socket" });
          return client.sendMessage(doriId, body, config.ackTimeoutMs);
        },
      },
      store,
      onSent: (message) => sent.push(message.clientMsgId),
    });
    outbox = box;
    realtime = client;
    await box.restore();
    client.start();
  },
  enqueue: async (doriId, body) => (await need(outbox).enqueue(doriId, body)).clientMsgId,
  async enqueueAndDiscard(doriId, body) {
    const box = need(outbox);
    const item = await box.enqueue(doriId, body);
    await box.discard(item.clientMsgId);
    return item.clientMsgId;
  },
  discard: (clientMsgId) => need(outbox).discard(clientMsgId),
  flush: () => need(outbox).flush(),
  reconnect: () => need(realtime).reconnectNow(),
  status: () => need(realtime).current,
  items: () => store.getState().items,
  table: async () => (await need(db).tables()).outbox.orderBy("createdAt").toArray(),
  attempts: () => [...attempts],
  sent: () => [...sent],
};
window.outboxReady = true;
