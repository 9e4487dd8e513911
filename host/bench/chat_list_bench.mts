// Chat-list benchmark in the desktop window under Xvfb: 2,000 chats put into the query cache,
// timed to the painted list; the list then scrolled from end to end, timing every frame and
// counting the CPU time each frame cost; and the web process's memory with the list shown
// against the page without it, and again after the scroll.
//
// The reference, static_page.cpp: the list as the page drew it is captured first, in a host run
// of its own (page-capture.ts), every one of its 2,000 rows as the page draws it. The static page
// then scrolls the same markup the same way (static-scenarios.ts), in rounds that alternate with
// the host's: drawing the rows the page draws, putting in and taking out the same rows' markup
// as they come and go (the reference the ratio is taken against), and once more with all 2,000
// rows standing in the document, nothing put in or taken out. Run by `make bench`.
//
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/chat_list_bench.mts [rounds]
import { mkdtempSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { resolve, join } from "node:path";
import { z } from "zod";
import { bundleProbe, pollProbe } from "../../e2e/native/support/bundle-probe";
import { hostBinary, launchHost, waitForBridge } from "../../e2e/native/support/host";
import { commandName, cpuMs, descendants, hostPids, memoryKiB } from "../../e2e/native/support/processes";
import type { Session } from "../../e2e/native/support/webdriver";
import { captureDocument, writeCapture } from "./page-capture";
import { runStaticPage } from "./static-reference";
import { scrollList } from "./static-scenarios";

const CHATS = Number(process.env.CHAT_LIST_BENCH_CHATS ?? 2_000);
// About 14,000 px a second at 60 frames a second: a fast fling, end to end in a few seconds.
const STEP_PX = 240;
const rounds = Math.max(1, Number(process.argv[2] ?? 3));

const paintAnswer = z.object({ ms: z.number(), rows: z.number() });
const scrollAnswer = z.object({
  longestMs: z.number(),
  medianMs: z.number(),
  frames: z.number(),
  over50: z.number(),
  slowAt: z.array(z.number()),
  scrolledPx: z.number(),
  heightPx: z.number(),
});
const referenceAnswer = z.object({
  frames: z.number(),
  longestMs: z.number(),
  medianMs: z.number(),
  over50: z.number(),
  rows: z.number(),
  mostDrawn: z.number(),
});
type Reference = z.infer<typeof referenceAnswer>;
// A scroll that has not reached the end by then stops and reports how far it came.
const SCROLL_BUDGET_MS = 90_000;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

/** Runs one of the probe's operations and checks its outcome. */
async function call<T>(session: Session, schema: z.ZodType<T>, operation: string, ...args: unknown[]): Promise<T> {
  return schema.parse(await pollProbe(session, "chatListBench", operation, args));
}

/** The engine's web processes under the host. */
function webPids(hostPid: number): number[] {
  // /proc/*/comm holds 15 characters: "WebKitWebProces".
  return descendants(hostPid).filter((pid) => /^WebKitWebProc/.test(commandName(pid)));
}

/** The web processes' memory, in MiB: resident, and proportional to what is shared. */
function webMemory(hostPid: number): { rss: number; pss: number } {
  let rss = 0;
  let pss = 0;
  for (const pid of webPids(hostPid)) {
    const memory = memoryKiB(pid);
    rss += memory.rss;
    pss += memory.pss;
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

/**
 * CPU time spent so far by the web processes (the page's script, style, layout and painting) and
 * by the host (which puts the painted frames on the window). Unlike the frame times it hardly
 * moves with what else runs on the machine.
 */
function cpuSpent(hostPid: number): { web: number; host: number } {
  return { web: webPids(hostPid).reduce((sum, pid) => sum + cpuMs(pid), 0), host: cpuMs(hostPid) };
}

const signed = (mib: number) => `${mib >= 0 ? "+" : ""}${mib.toFixed(1)}`;

const settle = () => new Promise((done) => setTimeout(done, 1500));

const probe = await bundleProbe(resolve(import.meta.dirname, "chat-list-probe.tsx"), { production: true });

/** A host with the probe loaded and set up, and its process id. */
async function probeHost() {
  const host = await launchHost();
  await waitForBridge(host.session);
  const [pid] = hostPids(hostBinary(), host.runtimeDir);
  if (pid === undefined) throw new Error("the host process was not found");
  await host.session.execute(probe);
  await host.session.execute("window.chatListBench.setUp();");
  return { host, pid };
}

/**
 * The list as the page draws it, for the reference, from a host run of its own: the document with
 * the list drawn at its top and emptied of its rows (index.html), and all its rows (rows.json).
 */
async function captureList(folder: string): Promise<void> {
  const { host } = await probeHost();
  try {
    await call(host.session, paintAnswer, "paint", CHATS);
    const rows = await call(host.session, z.array(z.string()), "captureRows");
    writeCapture(folder, await captureDocument(host.session, '#chat-list-bench [aria-label="Список чатов"]'), { "rows.json": JSON.stringify(rows) });
  } finally {
    await host.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), "vexo-chat-list-capture-"));
await captureList(folder);
const { host, pid } = await probeHost();
try {
  const paints: number[] = [];
  const longest: number[] = [];
  const medians: number[] = [];
  const references: { windowed: Reference; whole: Reference }[] = [];
  const memories: { rss: number; pss: number }[] = [];
  const cpuPerFrame: { web: number; host: number }[] = [];
  for (let round = 0; round < rounds; round++) {
    const reference = {
      windowed: await runStaticPage(folder, scrollList(STEP_PX, true), referenceAnswer),
      whole: await runStaticPage(folder, scrollList(STEP_PX, false), referenceAnswer),
    };
    references.push(reference);
    for (const [what, run] of [["the rows the page draws", reference.windowed], ["all rows standing", reference.whole]] as const) {
      if (run.rows !== CHATS) throw new Error(`the reference held ${run.rows} rows, not ${CHATS}`);
      console.log(
        `round ${round + 1}, static reference, ${what}: scrolled end to end in ${run.frames} frames (at most ${run.mostDrawn} rows in the document), ` +
          `median ${run.medianMs.toFixed(1)} ms, longest ${run.longestMs.toFixed(1)} ms, ${run.over50} over 50 ms`,
      );
    }
    await settle();
    const before = webMemory(pid);
    const paint = await call(host.session, paintAnswer, "paint", CHATS);
    await settle();
    const shown = webMemory(pid);
    const scrollFrom = cpuSpent(pid);
    const scroll = await call(host.session, scrollAnswer, "scroll", STEP_PX, SCROLL_BUDGET_MS);
    const scrollTo = cpuSpent(pid);
    const cpu = { web: (scrollTo.web - scrollFrom.web) / scroll.frames, host: (scrollTo.host - scrollFrom.host) / scroll.frames };
    await settle();
    const after = webMemory(pid);
    const memory = { rss: shown.rss - before.rss, pss: shown.pss - before.pss };
    const scrolled = { rss: after.rss - before.rss, pss: after.pss - before.pss };
    await call(host.session, z.unknown(), "unmount");
    paints.push(paint.ms);
    longest.push(scroll.longestMs);
    medians.push(scroll.medianMs);
    memories.push(memory);
    cpuPerFrame.push(cpu);
    console.log(
      `round ${round + 1}, desktop host: ${CHATS} chats in the cache to the painted list ${paint.ms.toFixed(1)} ms (${paint.rows} rows drawn); ` +
        `scrolled ${scroll.scrolledPx >= scroll.heightPx - 1 ? "end to end" : `${((100 * scroll.scrolledPx) / scroll.heightPx).toFixed(0)} % of the way (time ran out)`} in ${scroll.frames} frames, median ${scroll.medianMs.toFixed(1)} ms, longest ${scroll.longestMs.toFixed(1)} ms, ` +
        `${scroll.over50} over 50 ms${scroll.over50 > 0 ? ` (frames ${scroll.slowAt.join(", ")}${scroll.over50 > scroll.slowAt.length ? ", …" : ""})` : ""}, ` +
        `CPU a frame ${cpu.web.toFixed(1)} ms in the web process and ${cpu.host.toFixed(1)} ms in the host; ` +
        `web process with the list ${signed(memory.rss)} MB RSS, ${signed(memory.pss)} MB PSS (of ${shown.rss.toFixed(1)} MB RSS), ` +
        `after the scroll ${signed(scrolled.rss)} MB RSS, ${signed(scrolled.pss)} MB PSS`,
    );
  }
  const ours = median(longest);
  const theirs = median(references.map((r) => r.windowed.longestMs));
  console.log(
    `median over ${rounds} rounds: first paint ${median(paints).toFixed(1)} ms (goal under 100 ms), ` +
      `longest scroll frame ${ours.toFixed(1)} ms against ${theirs.toFixed(1)} ms for the static rows drawn as the page draws them, ` +
      `${(ours / theirs).toFixed(2)}x (goal at most 1.3x; ${median(references.map((r) => r.whole.longestMs)).toFixed(1)} ms with all rows standing), ` +
      `median frame ${median(medians).toFixed(1)} ms against ${median(references.map((r) => r.windowed.medianMs)).toFixed(1)} ms ` +
      `(${median(references.map((r) => r.whole.medianMs)).toFixed(1)} ms with all rows standing), ` +
      `CPU a scroll frame ${median(cpuPerFrame.map((c) => c.web)).toFixed(1)} ms web, ${median(cpuPerFrame.map((c) => c.host)).toFixed(1)} ms host, ` +
      `memory for the list ${signed(median(memories.map((m) => m.rss)))} MB RSS, ${signed(median(memories.map((m) => m.pss)))} MB PSS; ` +
      `machine load ${loadavg()[0]!.toFixed(1)} on ${availableParallelism()} cores`,
  );
} finally {
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
