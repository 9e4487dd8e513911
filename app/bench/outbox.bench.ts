// 1,000 messages queued while offline and then delivered when the connection returns, against
// the same 1,000 sent straight over the realtime client, both to the development server on this
// machine. Run inside the loopback namespace, from the repository root:
//   scripts/in-loopback-netns env TSX_TSCONFIG_PATH=app/tsconfig.json npx tsx app/bench/outbox.bench.ts
import "fake-indexeddb/auto";
import type { SendMessageBodyInput } from "@vexo/shared";
import { startDevServer } from "../../devserver/src/server";
import { LocalDb } from "../src/db";
import { ApiClient, createApi } from "../src/lib/api";
import { ApiError } from "../src/lib/api-error";
import { RealtimeClient } from "../src/lib/realtime";
import { connectWs, fetchHttp } from "../src/lib/testing/test-platform";
import { Outbox } from "../src/outbox";
import { createOutboxStore } from "../src/stores/outbox";

const MESSAGES = 1_000;

async function main() {
  const server = await startDevServer({ port: 0, testMode: true });
  const me = server.control.seedUser({ phone: "+79120000001", displayName: "Анна" });
  const peer = server.control.seedUser({ phone: "+79120000002", displayName: "Борис" });
  const token = server.control.signIn(me.id).tokens.accessToken;
  const http = new ApiClient(server.url, fetchHttp({ offline: false, requests: [] }));
  http.setTokenProvider({ getAccessToken: async () => token, onUnauthorized: async () => null });
  const api = createApi(http);
  const dori = (await api.chats.create({ type: "group", title: "bench", memberIds: [peer.id] })).id;

  let online!: () => void;
  const realtime = new RealtimeClient({
    url: server.wsUrl,
    platform: { connectSocket: (url, handlers) => connectWs(url, handlers) },
    getToken: async () => token,
    refreshToken: async () => token,
    onEvent: () => {},
    onStatus: (s) => s === "online" && online(),
    onAuthFailure: () => {},
  });
  const comeOnline = () => new Promise<void>((resolve) => ((online = resolve), realtime.start()));

  // Direct: the realtime client alone, one message after another as the outbox sends them.
  await comeOnline();
  const directStart = performance.now();
  for (let i = 0; i < MESSAGES; i += 1) {
    const body: SendMessageBodyInput = { clientMsgId: crypto.randomUUID(), body: `direct ${i}`, attachmentIds: [] };
    await realtime.sendMessage(dori, body);
  }
  const direct = performance.now() - directStart;
  realtime.stop();

  // Outbox: queued with no connection (REST unreachable too), then delivered once online.
  const rest = {
    chats: { send: async () => Promise.reject(new ApiError({ status: 0, code: "network", message: "fetch failed" })) },
  };
  let acked = 0;
  let lastAck!: () => void;
  const allAcked = new Promise<void>((resolve) => (lastAck = resolve));
  const store = createOutboxStore();
  const outbox = new Outbox({
    db: new LocalDb("bench"),
    api: rest,
    realtime,
    store,
    onSent: () => {
      acked += 1;
      if (acked === MESSAGES) lastAck();
    },
  });
  // An offline realtime client refuses at once; the flush stops on the first item.
  for (let i = 0; i < MESSAGES; i += 1) await outbox.enqueue(dori, `queued ${i}`);
  const heapQueued = process.memoryUsage().heapUsed;
  const outboxStart = performance.now();
  await comeOnline();
  void outbox.flush();
  await allAcked;
  const viaOutbox = performance.now() - outboxStart;
  global.gc?.();
  const heapAfter = process.memoryUsage().heapUsed;
  realtime.stop();
  await server.close();

  const ratio = viaOutbox / direct;
  console.log(`outbox: ${MESSAGES} queued offline, last ack after ${viaOutbox.toFixed(0)} ms`);
  console.log(`direct: ${MESSAGES} over the realtime client in ${direct.toFixed(0)} ms`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal <= 1.50x); heap ${(heapQueued / 2 ** 20).toFixed(1)} MiB queued -> ${(heapAfter / 2 ** 20).toFixed(1)} MiB delivered`);
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
