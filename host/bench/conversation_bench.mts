// Conversation benchmark in WebKitGTK: a chat of 10,000 messages against the development server
// on this machine, each figure beside the engine's own cost of the same markup.
//
// The page, in the desktop host: the chat is opened from the chat list (time until its first
// page is painted), then the list is scrolled to the top, again on every frame, until the oldest
// message is drawn, which pages through all 200 history pages as a reader dragging to the top
// would. Reported: time to the first painted page; the time a page takes (from one page's rows in
// the document to the next's), the longest frame and the web process's CPU time while paging;
// the web process's memory before opening, with the first page and at the end, against the size
// of the messages themselves (their JSON as served); and the memory once more after 20 s left
// alone, in which the engine may collect its garbage and give memory back by itself.
//
// The reference, static_page.cpp: what the page drew is captured first, in a host run of its own
// (page-capture.ts): the opened conversation, and every history block as the page drew it. The
// static page then draws the first page's 50 bubbles into the captured conversation at once, and
// pages through the same blocks' markup a block a frame (static-scenarios.ts), its web process's
// memory read at the same moments as the host's. That the reference draws what the page drew is
// checked once: its screenshot of the captured chat against the host's own, pixel by pixel. Rounds of the host and of the reference
// alternate; medians are printed side by side with their ratio.
//
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/conversation_bench.mts [rounds]
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { z } from "zod";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import type { RunningHost } from "../../e2e/native/support/host";
import { memoryKiB } from "../../e2e/native/support/processes";
import { diffPng } from "../../e2e/kit/support/png-diff";
import {
  median,
  openChat,
  PAGE_SIZE,
  percentile,
  seedChat,
  signedInHost,
  webProcessCpuMs,
  webProcessMiB,
  type Memory,
  type SeededChat,
} from "./bench-chat";
import { captureDocument, writeCapture } from "./page-capture";
import { runStaticPage } from "./static-reference";
import { OPEN_HISTORY, pageHistory } from "./static-scenarios";

const MESSAGES = Number(process.env.CONVERSATION_BENCH_MESSAGES ?? 10_000);
const PAGES = Math.ceil(MESSAGES / PAGE_SIZE);
const PAGING_TIMEOUT_MS = Number(process.env.CONVERSATION_BENCH_TIMEOUT_MS ?? 10 * 60_000);
const TITLE = "Десять тысяч";
/** How long the engine is left alone before the last memory reading. */
const SETTLE_MS = 20_000;
const rounds = Math.max(1, Number(process.argv[2] ?? 3));

const pagingAnswer = z.object({ frames: z.array(z.number()), arrivals: z.array(z.number()), pagingMs: z.number(), nodes: z.number() });
type Paging = z.infer<typeof pagingAnswer>;
const pagingState = z.object({ done: z.boolean() }).and(pagingAnswer);
const openAnswer = z.object({ openMs: z.number(), rows: z.number() });
const capturedBlocks = z.object({ blocks: z.array(z.string()), done: z.boolean() });

/** The time each page took: from one page's block in the document to the next one's. */
const pageSpans = (paging: Paging) => paging.arrivals.slice(1).map((at, i) => at - paging.arrivals[i]!);

/**
 * Scrolls to the top on every frame until the oldest message is drawn, timing each frame and
 * noting when each page's block joins the list (the reference's scenario notes it the same way).
 * With `capture`, it also keeps every history block's markup as it is first drawn.
 */
async function pageToTop(host: RunningHost, oldestId: string, capture = false): Promise<Paging> {
  await host.session.execute(
    `const [oldestId, capture] = arguments;
     const list = document.querySelector('[role="log"]');
     // The history's blocks stand in a box of their own inside the log.
     const holder = list.querySelector('[data-block="newest"]').parentElement;
     const state = { done: false, frames: [], arrivals: [], pagingMs: 0, nodes: 0 };
     window.__pagingBench = state;
     window.__pagingBlocks = { taken: new Set(), blocks: [] };
     let blocks = holder.childElementCount;
     const started = performance.now();
     let last = started;
     const keep = () => {
       for (const block of list.querySelectorAll('[data-block^="page:"]')) {
         const taken = window.__pagingBlocks.taken;
         if (block.childElementCount === 0 || taken.has(block.dataset.block)) continue;
         taken.add(block.dataset.block);
         window.__pagingBlocks.blocks.push(block.outerHTML);
       }
     };
     const tick = (now) => {
       state.frames.push(now - last);
       last = now;
       if (holder.childElementCount !== blocks) {
         blocks = holder.childElementCount;
         state.arrivals.push(now - started);
       }
       if (capture) keep();
       if (document.getElementById("msg-" + oldestId)) {
         state.done = true;
         state.pagingMs = now - started;
         state.nodes = document.getElementsByTagName("*").length;
         return;
       }
       list.scrollTop = -list.scrollHeight;
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);`,
    [oldestId, capture],
  );
  const deadline = Date.now() + PAGING_TIMEOUT_MS;
  for (;;) {
    await new Promise((done) => setTimeout(done, 1000));
    const state = pagingState.parse(await host.session.execute("return window.__pagingBench;"));
    if (state.done) return { frames: state.frames.slice(1), arrivals: state.arrivals, pagingMs: state.pagingMs, nodes: state.nodes };
    if (Date.now() > deadline) {
      const where = await host.session.execute(
        `const l = document.querySelector('[role="log"]');
         return { blocks: document.querySelectorAll("[data-block]").length, scrollTop: l.scrollTop, scrollHeight: l.scrollHeight, top: l.lastElementChild.outerHTML.slice(0, 300), rows: document.querySelectorAll("[data-message-row]").length };`,
      );
      throw new Error(`the history did not reach its oldest message in time: ${state.frames.length} frames, ${JSON.stringify(where)}`);
    }
  }
}

/**
 * Captures what the reference draws, in a host run of its own so that nothing of it weighs on the
 * timed runs: the opened chat with its newest block's rows apart (open/), the same whole (paging/),
 * and every older block's markup as the page first drew it while paging (paging/pages.json). The
 * host's screenshot of the opened chat is kept beside them (host.png).
 */
async function captureChat(server: DevServer, seeded: SeededChat, folder: string): Promise<void> {
  const host = await signedInHost(server, seeded);
  try {
    await openChat(host, seeded);
    await new Promise((done) => setTimeout(done, 1000));
    const shot = await host.session.screenshot();
    const opened = await captureDocument(host.session, '[data-block="newest"]');
    if (opened.taken.length !== 1) throw new Error(`the opened chat has ${opened.taken.length} newest blocks`);
    writeCapture(join(folder, "open"), opened, { "rows.html": opened.taken[0]! });
    const whole = await captureDocument(host.session);
    await pageToTop(host, seeded.oldest, true);
    const blocks: string[] = [];
    for (;;) {
      const part = capturedBlocks.parse(
        await host.session.execute("const b = window.__pagingBlocks.blocks; return { blocks: b.splice(0, 20), done: b.length === 0 };"),
      );
      blocks.push(...part.blocks);
      if (part.done) break;
    }
    if (blocks.length !== PAGES - 1) throw new Error(`captured ${blocks.length} history blocks of ${PAGES - 1}`);
    writeCapture(join(folder, "paging"), whole, { "pages.json": JSON.stringify(blocks) });
    writeFileSync(join(folder, "host.png"), shot);
  } finally {
    await host.stop().catch(() => undefined);
  }
}

/** How much of the host's screenshot of the opened chat the reference draws otherwise. */
async function referenceFidelity(folder: string): Promise<string> {
  const file = join(folder, "reference.png");
  await runStaticPage(join(folder, "paging"), "return null;", z.null(), undefined, file);
  const host = readFileSync(join(folder, "host.png"));
  const reference = readFileSync(file);
  try {
    const { differing, total } = diffPng(host, reference);
    return `${differing} of ${total} pixels (${((100 * differing) / total).toFixed(2)}%) differ from the host's screenshot`;
  } catch (error) {
    return `not compared: ${String(error)}`;
  }
}

interface HostRound {
  openMs: number;
  /** From the click to the chat's requests answered, and to its newest row in the document. */
  answeredMs: number;
  committedMs: number;
  /** The web process's CPU time from the click to the first page painted, all its threads. */
  openCpuMs: number;
  paging: Paging;
  /** The web process's CPU time while paging, all its threads. */
  pagingCpuMs: number;
  memory: { idle: Memory; first: Memory; end: Memory; settled: Memory };
}

interface ReferenceRound {
  openMs: number;
  paging: Paging;
  /** The static page's web process: with the first page, at the end and once settled. */
  memory: { first: Memory; end: Memory; settled: Memory };
}

async function hostRound(server: DevServer, seeded: SeededChat): Promise<HostRound> {
  const host = await signedInHost(server, seeded);
  try {
    const idle = webProcessMiB(host);
    const openCpuBefore = webProcessCpuMs(host);
    const { paintedMs: openMs, answeredMs, committedMs } = await openChat(host, seeded);
    const openCpuMs = webProcessCpuMs(host) - openCpuBefore;
    await new Promise((done) => setTimeout(done, 1000));
    const first = webProcessMiB(host);
    const cpuBefore = webProcessCpuMs(host);
    const paging = await pageToTop(host, seeded.oldest);
    const pagingCpuMs = webProcessCpuMs(host) - cpuBefore;
    await new Promise((done) => setTimeout(done, 2000));
    const end = webProcessMiB(host);
    await new Promise((done) => setTimeout(done, SETTLE_MS));
    const settled = webProcessMiB(host);
    return { openMs, answeredMs, committedMs, openCpuMs, paging, pagingCpuMs, memory: { idle, first, end, settled } };
  } finally {
    await host.stop().catch(() => undefined);
  }
}

async function referenceRound(folder: string): Promise<ReferenceRound> {
  const open = await runStaticPage(join(folder, "open"), OPEN_HISTORY, openAnswer);
  if (open.rows !== PAGE_SIZE) throw new Error(`the reference drew ${open.rows} bubbles, not ${PAGE_SIZE}`);
  const memory: Partial<Record<string, Memory>> = {};
  const paging = await runStaticPage(join(folder, "paging"), pageHistory(SETTLE_MS), pagingAnswer, (name, pids) => {
    const kib = pids.map(memoryKiB).reduce((sum, m) => ({ rss: sum.rss + m.rss, pss: sum.pss + m.pss }), { rss: 0, pss: 0 });
    memory[name] = { rss: kib.rss / 1024, pss: kib.pss / 1024 };
  });
  const { start, end, settled } = memory;
  if (!start || !end || !settled) throw new Error("the static page did not mark its paging's start, end and settling");
  return { openMs: open.openMs, paging: { ...paging, frames: paging.frames.slice(1) }, memory: { first: start, end, settled } };
}

const ms = (value: number) => `${value.toFixed(1)} ms`;
const ratio = (ours: number, reference: number) => `${(ours / reference).toFixed(2)}x`;
const longest = (paging: Paging) => Math.max(...paging.frames);

function describeHost(round: HostRound, bytes: number): string {
  const { paging, memory } = round;
  const own = bytes / 2 ** 20;
  const grown = memory.end.rss - memory.first.rss;
  const settled = memory.settled.rss - memory.first.rss;
  return (
    `desktop host: first page painted ${ms(round.openMs)} after the click (its requests answered at ${ms(round.answeredMs)}, its rows in the document at ${ms(round.committedMs)}; web process CPU ${ms(round.openCpuMs)}); ${PAGES - 1} pages in ${(paging.pagingMs / 1000).toFixed(1)} s, ` +
    `a page ${ms(median(pageSpans(paging)))} (95th percentile ${ms(percentile(pageSpans(paging), 95))}), ${paging.frames.length} frames, ` +
    `longest ${ms(longest(paging))}, ${paging.nodes} elements at the end, web process CPU ${(round.pagingCpuMs / (PAGES - 1)).toFixed(0)} ms a page; ` +
    `web process RSS ${memory.idle.rss.toFixed(1)} MiB before opening, ${memory.first.rss.toFixed(1)} MiB with the first page, ` +
    `${memory.end.rss.toFixed(1)} MiB at the end (grew ${grown.toFixed(1)} MiB, ${(grown / own).toFixed(2)}x the messages), ` +
    `${memory.settled.rss.toFixed(1)} MiB ${SETTLE_MS / 1000} s later (grew ${settled.toFixed(1)} MiB, ${(settled / own).toFixed(2)}x)`
  );
}

function describeReference(round: ReferenceRound): string {
  const { paging, memory } = round;
  return (
    `static reference: 50 bubbles painted ${ms(round.openMs)} after they went in; ${paging.arrivals.length} pages in ${(paging.pagingMs / 1000).toFixed(1)} s, ` +
    `a page ${ms(median(pageSpans(paging)))} (95th percentile ${ms(percentile(pageSpans(paging), 95))}), ${paging.frames.length} frames, ` +
    `longest ${ms(longest(paging))}, ${paging.nodes} elements at the end; web process RSS ${memory.first.rss.toFixed(1)} MiB with the first page, ` +
    `${memory.end.rss.toFixed(1)} MiB at the end, ${memory.settled.rss.toFixed(1)} MiB ${SETTLE_MS / 1000} s later ` +
    `(grew ${(memory.settled.rss - memory.first.rss).toFixed(1)} MiB)`
  );
}

const server = await startDevServer({ port: 0, testMode: true });
const folder = mkdtempSync(join(tmpdir(), "vexo-conversation-capture-"));
try {
  const seeded = await seedChat(server, MESSAGES, TITLE);
  console.log(`chat of ${MESSAGES} messages, ${(seeded.bytes / 2 ** 20).toFixed(2)} MiB as served; load average ${loadavg()[0]!.toFixed(1)} on ${availableParallelism()} cores`);
  await captureChat(server, seeded, folder);
  console.log(`the static reference drawing the captured chat: ${await referenceFidelity(folder)}`);
  const hosts: HostRound[] = [];
  const references: ReferenceRound[] = [];
  for (let round = 0; round < rounds; round++) {
    // Alternating which goes first, so neither always meets the machine as the other left it.
    const order = round % 2 === 0 ? (["host", "reference"] as const) : (["reference", "host"] as const);
    for (const side of order) {
      if (side === "host") {
        hosts.push(await hostRound(server, seeded));
        console.log(`round ${round + 1}, ${describeHost(hosts.at(-1)!, seeded.bytes)}`);
      } else {
        references.push(await referenceRound(folder));
        console.log(`round ${round + 1}, ${describeReference(references.at(-1)!)}`);
      }
    }
  }
  const of = <T,>(list: T[], pick: (item: T) => number) => median(list.map(pick));
  const figures = [
    ["opening a chat, its 50 bubbles painted", of(hosts, (r) => r.openMs), of(references, (r) => r.openMs), "1.3x"],
    ["a page of 50 while paging (median)", of(hosts, (r) => median(pageSpans(r.paging))), of(references, (r) => median(pageSpans(r.paging))), "1.3x"],
    ["a page of 50 while paging (95th percentile)", of(hosts, (r) => percentile(pageSpans(r.paging), 95)), of(references, (r) => percentile(pageSpans(r.paging), 95)), "1.3x"],
    ["longest frame of the paging", of(hosts, (r) => longest(r.paging)), of(references, (r) => longest(r.paging)), "1.5x"],
  ] as const;
  console.log(`medians of ${rounds} rounds (ours against the static reference):`);
  for (const [what, ours, reference, goal] of figures) {
    console.log(`  ${what}: ${ms(ours)} against ${ms(reference)}, ${ratio(ours, reference)} (goal at most ${goal})`);
  }
  const own = seeded.bytes / 2 ** 20;
  const settled = of(hosts, (r) => r.memory.settled.rss - r.memory.first.rss);
  const theirs = of(references, (r) => r.memory.settled.rss - r.memory.first.rss);
  console.log(
    `  web process memory after paging and ${SETTLE_MS / 1000} s left alone: grew ${settled.toFixed(1)} MiB above the first page for ` +
      `${own.toFixed(2)} MiB of messages, ${(settled / own).toFixed(2)}x (goal at most 5x); the static reference grew ${theirs.toFixed(1)} MiB ` +
      `(${(theirs / own).toFixed(2)}x) drawing and dropping the same blocks; web process CPU ${of(hosts, (r) => r.openCpuMs).toFixed(0)} ms opening the chat ` +
      `(its requests answered at ${ms(of(hosts, (r) => r.answeredMs))}, its rows in the document at ${ms(of(hosts, (r) => r.committedMs))}), ` +
      `${of(hosts, (r) => r.pagingCpuMs / (PAGES - 1)).toFixed(0)} ms a page`,
  );
  console.log(`  load average at the end ${loadavg().map((n) => n.toFixed(1)).join(" ")} on ${availableParallelism()} cores`);
} finally {
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
