// The outbox benchmark of outbox.bench.ts, in Chromium over its real IndexedDB with strict
// commits, as the page runs in the product: 1,000 messages queued while offline and then
// delivered when the connection returns, against the same 1,000 sent straight over the
// realtime client, both to the development server on this machine. Rounds of the two are
// taken in turn on one page; the page times each on its own clock, and the heap is read over
// the DevTools protocol after a full collection. Run inside the loopback namespace, from the
// repository root:
//   scripts/in-loopback-netns env TSX_TSCONFIG_PATH=app/tsconfig.json npx tsx app/bench/outbox-browser.bench.ts
// OUTBOX_BENCH_ROUNDS sets the number of rounds (default 5); OUTBOX_BENCH_ECHO=0 leaves the
// server's echo of an own message unused, which the app takes as the message's acknowledgement.
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import type { CDPSession } from "playwright-core";
import { startDevServer } from "../../devserver/src/server";
import { launchChromium } from "../../e2e/web/support/chromium";
import { startHarness } from "../../e2e/web/support/harness-server";
import type { OutboxBenchConfig } from "./browser/bench-window";
import "./browser/bench-window";
import { median } from "./median";

const MESSAGES = 1_000;
const ROUNDS = Math.max(1, Number(process.env.OUTBOX_BENCH_ROUNDS ?? 5));
const ECHO = process.env.OUTBOX_BENCH_ECHO !== "0";

/** A loopback port that was free a moment ago and that nothing listens on now. */
function closedPort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const address = probe.address();
      probe.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port"))));
    });
  });
}

/** The page's used JS heap in MiB, after a full collection. */
async function heapMiB(cdp: CDPSession) {
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 2 ** 20;
}

async function main() {
  const server = await startDevServer({ port: 0, testMode: true });
  const pages = await startHarness(fileURLToPath(new URL("./browser/page", import.meta.url)), "outbox-bench-page");
  const chromium = await launchChromium();
  const pageErrors: string[] = [];
  try {
    const me = server.control.seedUser({ phone: "+79120000001", displayName: "Анна" });
    const peer = server.control.seedUser({ phone: "+79120000002", displayName: "Борис" });
    const config: OutboxBenchConfig = {
      // REST is unreachable too while offline, so a queued message stays queued.
      apiUrl: `http://127.0.0.1:${await closedPort()}`,
      wsUrl: server.wsUrl,
      accessToken: server.control.signIn(me.id).tokens.accessToken,
      meId: me.id,
      messages: MESSAGES,
      acknowledgeEcho: ECHO,
    };

    const page = await chromium.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(pages.origin + "/");
    await page.waitForFunction(() => window.outboxBenchReady === true, null, { timeout: 60_000 });
    await page.evaluate((c) => window.outboxBench.start(c), config);
    const cdp = await chromium.context.newCDPSession(page);

    const directTimes: number[] = [];
    const outboxTimes: number[] = [];
    const drainTimes: number[] = [];
    const enqueueTimes: number[] = [];
    const drainCommits: number[] = [];
    const commitMs = await page.evaluate(() => window.outboxBench.commitProbe(200));
    const heapStart = await heapMiB(cdp);
    for (let round = 1; round <= ROUNDS; round += 1) {
      const dori = server.control.seedChat({ type: "group", ownerId: me.id, memberIds: [peer.id], title: `bench ${round}` }).id;
      const d = await page.evaluate((id) => window.outboxBench.direct(id), dori);

      const heapBefore = await heapMiB(cdp);
      const queued = await page.evaluate(({ id, name }) => window.outboxBench.queue(id, name), {
        id: dori,
        name: `vexo-chat-bench-${round}`,
      });
      const heapQueued = await heapMiB(cdp);
      const o = await page.evaluate(() => window.outboxBench.deliver());
      const heapDelivered = await heapMiB(cdp);
      await page.evaluate(() => window.outboxBench.finish());

      // Exactly once per clientMsgId: the point of the outbox, checked on what the server holds.
      const held = new Map<string, number>();
      for (const m of server.control.storedMessages(dori))
        if (m.clientMsgId !== null) held.set(m.clientMsgId, (held.get(m.clientMsgId) ?? 0) + 1);
      const wrong = queued.clientMsgIds.filter((id) => held.get(id) !== 1);
      if (wrong.length > 0) throw new Error(`round ${round}: ${wrong.length} queued messages are not stored exactly once`);
      if (o.left !== 0) throw new Error(`round ${round}: ${o.left} messages were left in the outbox table`);
      // The figure means something only for the commits the product makes.
      if (o.relaxed !== 0) throw new Error(`${o.relaxed} read-write transactions on the page were not strict`);

      directTimes.push(d.sendMs);
      outboxTimes.push(o.totalMs);
      drainTimes.push(o.totalMs - o.connectMs);
      enqueueTimes.push(queued.enqueueMs);
      drainCommits.push(o.commits);
      console.log(
        `round ${round}: outbox ${o.totalMs.toFixed(0)} ms (connect ${o.connectMs.toFixed(0)}), ` +
          `direct ${d.sendMs.toFixed(0)} ms (connect ${d.connectMs.toFixed(0)}), ratio ${(o.totalMs / d.sendMs).toFixed(2)}x; ` +
          `commits ${o.commits} draining, ${queued.commits} queueing in ${queued.enqueueMs.toFixed(0)} ms; heap ${heapBefore.toFixed(1)} MiB before -> ` +
          `${heapQueued.toFixed(1)} MiB queued -> ${heapDelivered.toFixed(1)} MiB delivered`,
      );
    }
    const heapEnd = await heapMiB(cdp);
    if (pageErrors.length > 0) throw new Error(`the page failed: ${pageErrors.join("; ")}`);

    const o = median(outboxTimes);
    const drain = median(drainTimes);
    const d = median(directTimes);
    const wiring = ECHO ? "the server's echo acknowledging" : "echo unused";
    console.log(`chromium, real IndexedDB, strict commits, ${wiring}; medians of ${ROUNDS} rounds`);
    console.log(`outbox: ${MESSAGES} queued offline, last ack after ${o.toFixed(0)} ms (${drain.toFixed(0)} ms after online)`);
    console.log(`direct: ${MESSAGES} over the realtime client in ${d.toFixed(0)} ms`);
    console.log(`enqueue: ${MESSAGES} strict enqueues in ${median(enqueueTimes).toFixed(0)} ms`);
    console.log(`strict commits while draining: ${median(drainCommits)} for ${MESSAGES} messages; one alone takes ${commitMs.toFixed(2)} ms`);
    console.log(`ratio ${(o / d).toFixed(2)}x (goal <= 1.50x); ${(drain / d).toFixed(2)}x from online`);
    console.log(`heap ${heapStart.toFixed(1)} MiB at the start -> ${heapEnd.toFixed(1)} MiB after ${ROUNDS} rounds`);
  } finally {
    await chromium.close();
    await pages.close();
    await server.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
