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
import { fileURLToPath } from "node:url";
import { launchChromium } from "../../e2e/web/support/chromium";
import { startHarness } from "../../e2e/web/support/harness-server";
import "./send-queue/send-queue-window";
import { runSendQueueRounds } from "./send-queue/send-queue-rounds";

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
  const pages = await startHarness(fileURLToPath(new URL("./browser/send-queue", import.meta.url)), "send-queue-bench-page");
  const chromium = await launchChromium();
  const pageErrors: string[] = [];
  try {
    const page = await chromium.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await runSendQueueRounds({
      engine: "chromium",
      messages: MESSAGES,
      rounds: ROUNDS,
      partSamples: PART_SAMPLES,
      openPage: async () => {
        await page.goto(pages.origin + "/");
        await page.waitForFunction(() => window.sendQueueReady === true, null, { timeout: 60_000 });
        return {
          call: (operation, ...args) =>
            page.evaluate(([name, rest]) => (window.sendQueue[name] as (...a: unknown[]) => Promise<never>)(...rest), [operation, args] as const),
          close: async () => {
            if (pageErrors.length > 0) throw new Error(`the page failed: ${pageErrors.join("; ")}`);
          },
        };
      },
      aroundQueue: async (round, queue) => {
        const cdp = PROFILE && round === ROUNDS ? await chromium.context.newCDPSession(page) : null;
        if (!cdp) return queue();
        await cdp.send("Profiler.enable");
        await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
        await cdp.send("Profiler.start");
        const run = await queue();
        const { profile } = await cdp.send("Profiler.stop");
        console.log(`where the page's script spent round ${round}, by function (self time):`);
        for (const line of topFunctions(profile as never, 25)) console.log(line);
        return run;
      },
    });
  } finally {
    await chromium.close();
    await pages.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
