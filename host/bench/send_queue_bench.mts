// The send queue of an encrypted direct chat in the desktop window's own engine: the Chromium
// send-queue benchmark's page (app/bench/send-queue-browser.bench.ts), bundled and run in the
// host's page, where its requests and its realtime connection go through the host's commands
// and its records into the engine's IndexedDB. The app itself stays on its sign-in screen, so
// what is timed is the send path alone, without the screens that draw it: texts a second, and a
// text in the queue against the sum of its parts alone (sealing, one strict write, one round
// trip) in the same page. Run by `make bench`; from the repository root, inside the loopback
// namespace with Xvfb and a session bus:
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/send_queue_bench.mts
// SEND_QUEUE_BENCH_MESSAGES (default 1000) and SEND_QUEUE_BENCH_ROUNDS (default 3) size it.
import { resolve } from "node:path";
import type { PageCall } from "../../app/bench/send-queue/send-queue-rounds";
import { runSendQueueRounds } from "../../app/bench/send-queue/send-queue-rounds";
import { bundleProbe, pollProbe } from "../../e2e/native/support/bundle-probe";
import { launchHost, waitForBridge } from "../../e2e/native/support/host";

const MESSAGES = Math.max(1, Number(process.env.SEND_QUEUE_BENCH_MESSAGES ?? 1_000));
const ROUNDS = Math.max(1, Number(process.env.SEND_QUEUE_BENCH_ROUNDS ?? 3));
const PART_SAMPLES = 200;
const ROUND_LIMIT_MS = 300_000;

const probe = await bundleProbe(resolve(import.meta.dirname, "send-queue-probe.ts"), { production: true });

await runSendQueueRounds({
  engine: "desktop window (WebKitGTK)",
  messages: MESSAGES,
  rounds: ROUNDS,
  partSamples: PART_SAMPLES,
  openPage: async () => {
    const host = await launchHost();
    try {
      await waitForBridge(host.session);
      await host.session.execute(probe);
    } catch (error) {
      // The rounds close only a page they were handed; a host that never got that far ends here.
      await host.stop();
      throw error;
    }
    const call = ((operation: string, ...args: unknown[]) => pollProbe(host.session, "sendQueue", operation, args, ROUND_LIMIT_MS)) as PageCall;
    return { call, close: () => host.stop() };
  },
});
