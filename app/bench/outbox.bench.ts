// 1,000 messages queued while offline and then delivered when the connection returns, against
// the same 1,000 sent straight over the realtime client, both to the development server on this
// machine. Rounds of the two are taken in turn so that neither gets the warmer process; every
// round is printed, and the ratio of the medians is the figure. Run inside the loopback
// namespace, from the repository root:
//   scripts/in-loopback-netns env TSX_TSCONFIG_PATH=app/tsconfig.json npx tsx app/bench/outbox.bench.ts
// OUTBOX_BENCH_ROUNDS sets the number of rounds (default 5).
import "fake-indexeddb/auto";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import type { SendMessageBodyInput } from "@vexo/shared";
import { startDevServer } from "../../devserver/src/server";
import { LocalDb } from "../src/db";
import { ApiClient, createApi } from "../src/lib/api";
import { ApiError } from "../src/lib/api-error";
import { RealtimeClient } from "../src/lib/realtime";
import { connectWs, fetchHttp } from "../src/lib/testing/test-platform";
import { Outbox } from "../src/outbox";
import { createOutboxStore } from "../src/stores/outbox";
import { median } from "./median";

const MESSAGES = 1_000;
const ROUNDS = Math.max(1, Number(process.env.OUTBOX_BENCH_ROUNDS ?? 5));

// Heap figures mean something only after a full collection.
setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;
const heapMiB = () => {
  gc();
  return process.memoryUsage().heapUsed / 2 ** 20;
};

async function main() {
  const server = await startDevServer({ port: 0, testMode: true });
  const me = server.control.seedUser({ phone: "+79120000001", displayName: "Анна" });
  const peer = server.control.seedUser({ phone: "+79120000002", displayName: "Борис" });
  const token = server.control.signIn(me.id).tokens.accessToken;
  const http = new ApiClient(server.url, fetchHttp({ offline: false, requests: [] }));
  http.setTokenProvider({ getAccessToken: async () => token, onUnauthorized: async () => null });
  const api = createApi(http);

  let online: () => void = () => undefined;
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
  // REST is unreachable too while offline, so a queued message stays queued.
  const rest = {
    chats: { send: async () => Promise.reject(new ApiError({ status: 0, code: "network", message: "fetch failed" })) },
  };

  // Direct: the realtime client alone, one message after another as the outbox sends them.
  async function direct(dori: string): Promise<number> {
    await comeOnline();
    const start = performance.now();
    for (let i = 0; i < MESSAGES; i += 1) {
      const body: SendMessageBodyInput = { clientMsgId: crypto.randomUUID(), body: `direct ${i}`, attachmentIds: [] };
      await realtime.sendMessage(dori, body);
    }
    const elapsed = performance.now() - start;
    realtime.stop();
    return elapsed;
  }

  // Outbox: queued with no connection, then delivered once online; timed from the moment the
  // connection is asked for until the last message has left the outbox.
  async function viaOutbox(dori: string, round: number) {
    let acked = 0;
    let lastAck: () => void = () => undefined;
    const allAcked = new Promise<void>((resolve) => (lastAck = resolve));
    const db = new LocalDb(`bench-${round}`);
    const outbox = new Outbox({
      db,
      api: rest,
      realtime,
      store: createOutboxStore(),
      onSent: () => {
        acked += 1;
        if (acked === MESSAGES) lastAck();
      },
    });
    const heapBefore = heapMiB();
    // An offline realtime client refuses at once; the flush stops on the first item.
    for (let i = 0; i < MESSAGES; i += 1) await outbox.enqueue(dori, `queued ${i}`);
    await outbox.flush();
    const heapQueued = heapMiB();
    const start = performance.now();
    await comeOnline();
    void outbox.flush();
    await allAcked;
    const elapsed = performance.now() - start;
    realtime.stop();
    const left = await db.outbox.count();
    if (left !== 0) throw new Error(`${left} messages were left in the outbox table`);
    db.close();
    return { elapsed, heapBefore, heapQueued, heapAfter: heapMiB() };
  }

  const directTimes: number[] = [];
  const outboxTimes: number[] = [];
  for (let round = 1; round <= ROUNDS; round += 1) {
    const created = await api.chats.create({ type: "group", title: `bench ${round}`, memberIds: [peer.id] });
    if (!created) throw new Error("the server answered the new chat with no record");
    const dori = created.id;
    const d = await direct(dori);
    const o = await viaOutbox(dori, round);
    directTimes.push(d);
    outboxTimes.push(o.elapsed);
    console.log(
      `round ${round}: outbox ${o.elapsed.toFixed(0)} ms, direct ${d.toFixed(0)} ms, ratio ${(o.elapsed / d).toFixed(2)}x; ` +
        `heap ${o.heapBefore.toFixed(1)} MiB before -> ${o.heapQueued.toFixed(1)} MiB queued -> ${o.heapAfter.toFixed(1)} MiB delivered`,
    );
  }
  await server.close();

  const o = median(outboxTimes);
  const d = median(directTimes);
  console.log(`outbox: ${MESSAGES} queued offline, last ack after ${o.toFixed(0)} ms (median of ${ROUNDS})`);
  console.log(`direct: ${MESSAGES} over the realtime client in ${d.toFixed(0)} ms (median of ${ROUNDS})`);
  console.log(`ratio ${(o / d).toFixed(2)}x (goal <= 1.50x)`);
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
