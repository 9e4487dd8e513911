// The send queue of an encrypted direct chat in Chromium over its real IndexedDB, against the
// development server on this machine: texts queued through the outbox one a task, as a composer
// hands them over without waiting for the one before to be written, each sealed for the chat's devices, written, sent over
// the realtime connection and acknowledged, until the last has left the outbox. Beside it, in the
// same page and in turn with it, each part of one message alone: sealing (the chat's device keys
// asked for, one envelope each), one strict database write and one round trip of a sealed
// message to its acknowledgement. Printed: texts a second, and the time a message takes in the
// queue against the sum of its parts. Run inside the loopback namespace, from the repository root:
//   scripts/in-loopback-netns env TSX_TSCONFIG_PATH=app/tsconfig.json npx tsx app/bench/send-queue-browser.bench.ts
// SEND_QUEUE_BENCH_MESSAGES (default 1000) and SEND_QUEUE_BENCH_ROUNDS (default 3) size it;
// SEND_QUEUE_BENCH_PROFILE=1 samples the page's script in the last round and prints where its
// time went, by function.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { startDevServer } from "../../devserver/src/server";
import { launchChromium } from "../../e2e/web/support/chromium";
import { startHarness } from "../../e2e/web/support/harness-server";
import type { PartTimes, QueueRun } from "./browser/send-queue-window";
import "./browser/send-queue-window";
import { median } from "./median";

const MESSAGES = Math.max(1, Number(process.env.SEND_QUEUE_BENCH_MESSAGES ?? 1_000));
const ROUNDS = Math.max(1, Number(process.env.SEND_QUEUE_BENCH_ROUNDS ?? 3));
const PART_SAMPLES = 200;
const PROFILE = process.env.SEND_QUEUE_BENCH_PROFILE === "1";

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  hitCount?: number;
}

/** The functions the page spent most of its own time in, from a sampled profile. */
function topFunctions(profile: { nodes: ProfileNode[]; samples: number[]; timeDeltas: number[] }, count: number): string[] {
  const selfUs = new Map<number, number>();
  profile.samples.forEach((id, i) => selfUs.set(id, (selfUs.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0)));
  const byName = new Map<string, number>();
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber } = node.callFrame;
    const name = `${functionName || "(anonymous)"} ${url.split("/").slice(-2).join("/").replace(/\?.*$/, "")}:${lineNumber + 1}`;
    byName.set(name, (byName.get(name) ?? 0) + (selfUs.get(node.id) ?? 0));
  }
  const total = [...byName.values()].reduce((a, b) => a + b, 0);
  return [...byName.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, us]) => `${(us / 1000).toFixed(0).padStart(6)} ms ${((us / total) * 100).toFixed(1).padStart(5)} %  ${name}`);
}

async function main() {
  // Long enough a session for every round; the test mode's own expires within minutes.
  const server = await startDevServer({ port: 0, testMode: true, accessTokenTtlSec: 3600 });
  const pages = await startHarness(fileURLToPath(new URL("./browser/send-queue", import.meta.url)), "send-queue-bench-page");
  const chromium = await launchChromium();
  const pageErrors: string[] = [];
  try {
    const me = server.control.seedUser({ phone: "+79120000011", displayName: "Анна" });
    const peer = server.control.seedUser({ phone: "+79120000012", displayName: "Борис" });
    const doriId = server.control.seedChat({ type: "direct", ownerId: me.id, memberIds: [peer.id] }).id;
    const page = await chromium.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(pages.origin + "/");
    await page.waitForFunction(() => window.sendQueueReady === true, null, { timeout: 60_000 });
    await page.evaluate((c) => window.sendQueue.start(c), {
      apiUrl: server.url,
      wsUrl: server.wsUrl,
      me: { id: me.id, accessToken: server.control.signIn(me.id).tokens.accessToken },
      peer: { id: peer.id, accessToken: server.control.signIn(peer.id).tokens.accessToken },
      doriId,
    });

    const runs: QueueRun[] = [];
    const parts: PartTimes[] = [];
    for (let round = 1; round <= ROUNDS; round += 1) {
      const alone = await page.evaluate((n) => window.sendQueue.parts(n), PART_SAMPLES);
      const cdp = PROFILE && round === ROUNDS ? await chromium.context.newCDPSession(page) : null;
      if (cdp) {
        await cdp.send("Profiler.enable");
        await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
        await cdp.send("Profiler.start");
      }
      const run = await page.evaluate((n) => window.sendQueue.queue(n), MESSAGES);
      if (cdp) {
        const { profile } = await cdp.send("Profiler.stop");
        console.log(`where the page's script spent round ${round}, by function (self time):`);
        for (const line of topFunctions(profile as never, 25)) console.log(line);
      }
      // Exactly once, in order: what the server holds of this run, by clientMsgId.
      const stored = server.control.storedMessages(doriId).filter((m) => m.clientMsgId !== null && run.clientMsgIds.includes(m.clientMsgId));
      const order = stored.map((m) => m.clientMsgId);
      if (order.length !== MESSAGES || order.some((id, i) => id !== run.clientMsgIds[i]))
        throw new Error(`round ${round}: the server holds ${order.length} of ${MESSAGES} texts, or not in the order queued`);
      parts.push(alone);
      runs.push(run);
      const sum = alone.sealMs + alone.writeMs + alone.roundTripMs;
      console.log(
        `round ${round}: ${MESSAGES} texts in ${run.totalMs.toFixed(0)} ms (${((MESSAGES * 1000) / run.totalMs).toFixed(0)} a second; all queued by ${run.enqueueMs.toFixed(0)} ms), ` +
          `${(run.totalMs / MESSAGES).toFixed(2)} ms a text (sealing ${(run.sealMs / MESSAGES).toFixed(2)}, send to ack ${(run.sendMs / MESSAGES).toFixed(2)}; commits ${JSON.stringify(run.commits)}); ` +
          `alone: seal ${alone.sealMs.toFixed(2)} ms (of it device keys ${alone.devicesMs.toFixed(2)}) + write ${alone.writeMs.toFixed(2)} + round trip ${alone.roundTripMs.toFixed(2)} = ${sum.toFixed(2)} ms`,
      );
    }
    if (pageErrors.length > 0) throw new Error(`the page failed: ${pageErrors.join("; ")}`);
    await page.evaluate(() => window.sendQueue.stop());

    const total = median(runs.map((r) => r.totalMs));
    const perText = total / MESSAGES;
    const seal = median(parts.map((p) => p.sealMs));
    const write = median(parts.map((p) => p.writeMs));
    const roundTrip = median(parts.map((p) => p.roundTripMs));
    const sum = seal + write + roundTrip;
    console.log(`chromium, real IndexedDB, strict commits, encrypted direct chat (2 devices); medians of ${ROUNDS} rounds of ${MESSAGES} texts`);
    console.log(`send queue: ${((MESSAGES * 1000) / total).toFixed(0)} texts a second (goal >= 100), ${perText.toFixed(2)} ms a text`);
    console.log(
      `parts alone in the same page: seal ${seal.toFixed(2)} ms + one write ${write.toFixed(2)} ms + one round trip ${roundTrip.toFixed(2)} ms = ${sum.toFixed(2)} ms; ` +
        `a text in the queue / sum of its parts ${(perText / sum).toFixed(2)}x (goal <= 2.00x)`,
    );
    console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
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
