// The send-queue benchmark's rounds, whichever engine runs its page: the development server and
// the encrypted direct chat it sends into, the page started against them, then rounds of each
// part alone beside a whole queue, every queue checked against what the server stored. The
// engine's own benchmark hands in how to call the page.
import { readFileSync } from "node:fs";
import { startDevServer } from "../../../devserver/src/server";
import { median } from "../median";
import type { PartTimes, QueueRun, SendQueueConfig, SendQueuePage } from "./send-queue-window";

/** Calls one of the page's operations and answers with what it answered. */
export type PageCall = <K extends keyof SendQueuePage>(operation: K, ...args: Parameters<SendQueuePage[K]>) => Promise<Awaited<ReturnType<SendQueuePage[K]>>>;

export interface RoundsOptions {
  /** How the engine is named in what is printed. */
  engine: string;
  messages: number;
  rounds: number;
  partSamples: number;
  /** The page, opened once the server runs; its calls, and what closes it. */
  openPage: () => Promise<{ call: PageCall; close: () => Promise<void> }>;
  /** Wraps the queue of a round, as a profiler would. */
  aroundQueue?: (round: number, queue: () => Promise<QueueRun>) => Promise<QueueRun>;
}

export interface RoundsResult {
  textsPerSecond: number;
  perTextMs: number;
  sumOfPartsMs: number;
}

export async function runSendQueueRounds(options: RoundsOptions): Promise<RoundsResult> {
  const { engine, messages, rounds, partSamples } = options;
  // Long enough a session for every round; the test mode's own expires within minutes.
  const server = await startDevServer({ port: 0, testMode: true, accessTokenTtlSec: 3600 });
  try {
    const me = server.control.seedUser({ phone: "+79120000011", displayName: "Анна" });
    const peer = server.control.seedUser({ phone: "+79120000012", displayName: "Борис" });
    const doriId = server.control.seedChat({ type: "direct", ownerId: me.id, memberIds: [peer.id] }).id;
    const config: SendQueueConfig = {
      apiUrl: server.url,
      wsUrl: server.wsUrl,
      me: { id: me.id, accessToken: server.control.signIn(me.id).tokens.accessToken },
      peer: { id: peer.id, accessToken: server.control.signIn(peer.id).tokens.accessToken },
      doriId,
    };
    const page = await options.openPage();
    try {
      await page.call("start", config);
      const runs: QueueRun[] = [];
      const parts: PartTimes[] = [];
      for (let round = 1; round <= rounds; round += 1) {
        const alone = await page.call("parts", partSamples);
        const queue = () => page.call("queue", messages);
        const run = options.aroundQueue ? await options.aroundQueue(round, queue) : await queue();
        // Exactly once, in order: what the server holds of this run, by clientMsgId.
        const stored = server.control.storedMessages(doriId).filter((m) => m.clientMsgId !== null && run.clientMsgIds.includes(m.clientMsgId));
        const order = stored.map((m) => m.clientMsgId);
        if (order.length !== messages || order.some((id, i) => id !== run.clientMsgIds[i]))
          throw new Error(`round ${round}: the server holds ${order.length} of ${messages} texts, or not in the order queued`);
        parts.push(alone);
        runs.push(run);
        const sum = alone.sealMs + alone.writeMs + alone.roundTripMs;
        console.log(
          `round ${round}: ${messages} texts in ${run.totalMs.toFixed(0)} ms (${((messages * 1000) / run.totalMs).toFixed(0)} a second; all queued by ${run.enqueueMs.toFixed(0)} ms), ` +
            `${(run.totalMs / messages).toFixed(2)} ms a text (sealing ${(run.sealMs / messages).toFixed(2)}, send to ack ${(run.sendMs / messages).toFixed(2)}; commits ${JSON.stringify(run.commits)}); ` +
            `alone: seal ${alone.sealMs.toFixed(2)} ms (of it device keys ${alone.devicesMs.toFixed(2)}) + write ${alone.writeMs.toFixed(2)} + round trip ${alone.roundTripMs.toFixed(2)} = ${sum.toFixed(2)} ms`,
        );
      }
      await page.call("stop");

      const total = median(runs.map((r) => r.totalMs));
      const perTextMs = total / messages;
      const seal = median(parts.map((p) => p.sealMs));
      const write = median(parts.map((p) => p.writeMs));
      const roundTrip = median(parts.map((p) => p.roundTripMs));
      const sumOfPartsMs = seal + write + roundTrip;
      const textsPerSecond = (messages * 1000) / total;
      console.log(`${engine}, real IndexedDB, strict commits, encrypted direct chat (2 devices); medians of ${rounds} rounds of ${messages} texts`);
      console.log(`send queue: ${textsPerSecond.toFixed(0)} texts a second (goal >= 100), ${perTextMs.toFixed(2)} ms a text`);
      console.log(
        `parts alone in the same page: seal ${seal.toFixed(2)} ms + one write ${write.toFixed(2)} ms + one round trip ${roundTrip.toFixed(2)} ms = ${sumOfPartsMs.toFixed(2)} ms; ` +
          `a text in the queue / sum of its parts ${(perTextMs / sumOfPartsMs).toFixed(2)}x (goal <= 2.00x)`,
      );
      console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
      return { textsPerSecond, perTextMs, sumOfPartsMs };
    } finally {
      await page.close();
    }
  } finally {
    await server.close();
  }
}
