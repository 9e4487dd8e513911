// Live traffic in the desktop host, signed in against the development server on this machine,
// with an encrypted direct chat open. Two phases:
//
// 1. The composer: SOAK_BENCH_BURST texts (default 1,000) typed into the composer and sent with
//    Enter, each as soon as the one before shows in the list, timed in the page from the Enter
//    to the frame after the text's row appeared; the first against the last. Then the send
//    queue's pace in the desktop page: texts a second from the first Enter until the last was
//    acknowledged (its row no longer unsent).
//    Then the send queue: SOAK_BENCH_QUEUE texts (default 300) handed to the composer as fast as
//    it takes them, without waiting for any to show, and the queue's own pace once the typing has
//    ended, with the web process's processor time over it. Its parts alone are measured in
//    Chromium by app/bench/send-queue-browser.bench.ts, where the page's modules can be reached.
//    Beside it, the static reference (queue-reference.ts): the chat as the page left it, captured
//    as plain markup, in which the engine alone makes the drain's changes to the same rows at
//    100 texts a second, and its web process's processor time over that: what drawing the drain
//    costs the engine, apart from the page's own work.
// 2. The soak, SOAK_BENCH_MINUTES long (default 3): the other account, a second device run in
//    Node with the page's own modules, sends SOAK_BENCH_RATE sealed texts a second (default 6),
//    reacts to one of its recent texts every 25th and edits one every 40th; the desktop user
//    sends a text through the composer every 2 s and a small file every 45 s. The resident
//    memory of the host and of the engine's web process is read every 3 s from /proc, through
//    the traffic and for 60 s after it, and plotted into build/soak-memory.svg. Summarised: the
//    web process before, at the end of the traffic and 60 s later, in which the engine may
//    collect its garbage by itself; and growth per hour after the warm-up (a least-squares line
//    through the readings of the traffic after its first minute, or first quarter if shorter).
//    Beside the resident memory, the script heap's own figures every 15 s: the bytes live at the
//    engine's last collection and the capacity of its blocks, read in the page through the
//    engine idle-memory benchmark's extension, which the host here loads beside its own. They
//    tell what the page keeps from what the engine and its allocators keep around it.
//    SOAK_BENCH_SYSTEM_MALLOC=1 runs the engine on the C library's allocator instead of its own
//    (Malloc=1) and adds that allocator's bytes in use and bytes lying free: what the engine's
//    native memory keeps, apart from what its allocator holds among it. Its figures are not the
//    product's; the default run leaves the engine's allocator as it ships.
//    SOAK_BENCH_PROFILE=<folder> runs the engine's own sampling profiler in the web process for
//    the whole run, which writes its report (the functions the script thread was in, sampled every
//    0.5 ms) into the folder when the web process ends. The report can only be written with the
//    web process outside its sandbox, so such a run is not the product's either. Its names are
//    the built page's; a page built with `npx vite build --minify false` before the host keeps
//    the page's own.
//
// An hour: SOAK_BENCH_MINUTES=60. Run by `make bench` (inside the loopback namespace, with Xvfb
// and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/soak_bench.mts
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import type { Message } from "@vexo/shared";
import { z } from "zod";
import { startDevServer } from "../../devserver/src/server";
import { openChatFromList, signInHostPage, until } from "../../e2e/native/support/conversation";
import { hostBinary, launchHost, type RunningHost } from "../../e2e/native/support/host";
import { commandName, cpuMs, descendants, hostPids, memoryKiB } from "../../e2e/native/support/processes";
import { drainReference } from "./queue-reference";
import { memoryChart } from "./soak-plot.mts";
import { startSoakPeer, type SoakPeer } from "./soak-peer.mts";

const MINUTES = Number(process.env.SOAK_BENCH_MINUTES ?? 3);
const RATE = Number(process.env.SOAK_BENCH_RATE ?? 6);
const BURST = Number(process.env.SOAK_BENCH_BURST ?? 1_000);
const QUEUE = Number(process.env.SOAK_BENCH_QUEUE ?? 300);
/** The static reference drains at the queue's goal. */
const DRAIN_REFERENCE_RATE = 100;
const OUT_EVERY_MS = 2_000;
const FILE_EVERY_MS = 45_000;
const SAMPLE_MS = 3_000;
const HEAP_SAMPLE_MS = 15_000;
const SYSTEM_MALLOC = process.env.SOAK_BENCH_SYSTEM_MALLOC === "1";
const PROFILE = process.env.SOAK_BENCH_PROFILE;
const SETTLE_MS = 60_000;
const TRAFFIC_MS = MINUTES * 60_000;
const WARM_UP_MS = Math.min(60_000, TRAFFIC_MS / 4);
const PEER = "Борис";
const PLOT = resolve(import.meta.dirname, "../../build/soak-memory.svg");
const MiB = 1024;

interface Sample {
  at: number;
  web: number;
  host: number;
}

/** The engine's options for its sampling profiler, read by the web process from its environment. */
function profilerEnv(folder: string): NodeJS.ProcessEnv {
  mkdirSync(folder, { recursive: true });
  return {
    JSC_useSamplingProfiler: "1",
    JSC_sampleInterval: "500",
    JSC_samplingProfilerPath: resolve(folder),
    JSC_samplingProfilerTopFunctionsCount: "80",
    JSC_samplingProfilerTopBytecodesCount: "20",
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1",
  };
}

/**
 * The host as this benchmark runs it: a copy of the binary whose extension folder holds the
 * host's own web-process extension and the engine idle-memory benchmark's, which gives the page
 * `engineHeapStatistics()`. The host loads every extension in the folder beside its binary, so
 * the copy keeps the benchmark's extension out of the build that the suites run.
 */
function soakHostBinary(folder: string): string {
  const built = hostBinary();
  const extensions = join(folder, "web-extension");
  mkdirSync(extensions, { recursive: true });
  const own = join(dirname(built), "web-extension", "libvexo-bridge.so");
  const probe = join(dirname(built), "bench", "engine-idle-memory-extension", "libengine_idle_memory_extension.so");
  for (const file of [own, probe]) copyFileSync(file, join(extensions, basename(file)));
  const binary = join(folder, basename(built));
  copyFileSync(built, binary);
  return binary;
}

function processes(binary: string, host: RunningHost): { host: number; web: number[] } {
  const [root] = hostPids(binary, host.runtimeDir);
  if (root === undefined) throw new Error("the host process was not found");
  return { host: root, web: descendants(root).filter((pid) => commandName(pid).startsWith("WebKitWebProces")) };
}

/** Resident memory in MiB, from the status files alone: cheap enough to read every few seconds. */
function residentMiB(pid: number): number {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / MiB;
  } catch {
    return 0;
  }
}

function sample(pids: { host: number; web: number[] }, started: number): Sample {
  return { at: (Date.now() - started) / 1000, web: pids.web.reduce((sum, pid) => sum + residentMiB(pid), 0), host: residentMiB(pids.host) };
}

const pssMiB = (pids: number[]) => pids.reduce((sum, pid) => sum + memoryKiB(pid).pss, 0) / MiB;

/** Slope of the least-squares line through the points, per unit of the first coordinate. */
function slope(points: [number, number][]): number {
  const n = points.length;
  if (n < 2) return 0;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return sxx === 0 ? 0 : sxy / sxx;
}

/** The script heap's figures in MiB, read by the page itself so that no driver call runs beside the benchmark's own. */
interface HeapSample {
  at: number;
  live: number;
  capacity: number;
  /** The C library allocator's bytes in use and lying free (0 unless the engine runs on it). */
  inUse: number;
  free: number;
  /** Elements in the document: what the engine keeps natively for the drawn rows. */
  elements: number;
}

const HEAP_SCRIPT = `
  const every = arguments[0];
  const samples = [];
  const read = () => {
    const figures = JSON.parse(engineHeapStatistics());
    const native = JSON.parse(engineMallocStatistics());
    samples.push({ wall: Date.now(), live: figures.heapSize / 1048576, capacity: figures.heapCapacity / 1048576, inUse: native.inUse / 1048576, free: native.free / 1048576, elements: document.getElementsByTagName("*").length });
  };
  read();
  window.__heap = { samples, timer: setInterval(read, every) };`;

const heapSamples = z.array(
  z.object({ wall: z.number(), live: z.number(), capacity: z.number(), inUse: z.number(), free: z.number(), elements: z.number() }),
);

async function stopHeapSamples(host: RunningHost, started: number): Promise<HeapSample[]> {
  const read = await host.session.execute("clearInterval(window.__heap.timer); return window.__heap.samples;");
  return heapSamples.parse(read).map(({ wall, ...figures }) => ({ at: (wall - started) / 1000, ...figures }));
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? 0;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The composer driven in the page as a user types: the field's value set the way input sets
// it, then Enter. `__composer.send(text)` answers once the text's row has been painted.
const COMPOSER_SCRIPT = `
  const field = () => document.querySelector('textarea[aria-label="Текст сообщения"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  const newestRow = () => document.querySelector('[role="log"] [data-message-row]');
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  window.__composer = {
    sent: 0,
    async send(text) {
      const input = field();
      setValue.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const started = performance.now();
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      const limit = started + 30000;
      while (!(newestRow()?.textContent ?? "").includes(text)) {
        if (performance.now() > limit) throw new Error("the text never showed in the list: " + text);
        await frame();
      }
      await frame();
      this.sent += 1;
      return performance.now() - started;
    },
    // Hands the text over as soon as the composer takes it: an Enter while the one before is
    // still being queued leaves the text in the field, and it is pressed again a task later.
    async take(text) {
      const started = performance.now();
      for (;;) {
        const input = field();
        if (input.value !== text) {
          setValue.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        }
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
        await new Promise((done) => setTimeout(done, 0));
        if (field().value === "") return performance.now() - started;
        if (performance.now() > started + 30000) throw new Error("the composer never took: " + text);
      }
    },
    newest: () => newestRow()?.textContent ?? "",
    unsent: () => document.querySelectorAll('[role="log"] [data-bubble][data-status="pending"]').length,
    tile: () => document.querySelector('[aria-label="Вложения"] li')?.getAttribute("data-state") ?? null,
  };`;

/** Reads a run the page keeps in `window[name]` every `everyMs` until it is done; its error throws. */
async function runEnded<T extends { done: boolean; error: string | null }>(
  host: RunningHost,
  name: string,
  schema: z.ZodType<T>,
  everyMs: number,
  what: string,
): Promise<T> {
  for (;;) {
    await sleep(everyMs);
    const state = schema.parse(await host.session.execute(`return window.${name};`));
    if (!state.done) continue;
    if (state.error !== null) throw new Error(`${what} failed: ${state.error}`);
    return state;
  }
}

const burstState = z.object({ done: z.boolean(), error: z.string().nullable(), times: z.array(z.number()), ackedMs: z.number() });

/** Phase 1: the composer's time per text as the chat grows, and the queue's pace behind it. */
async function composerBurst(host: RunningHost) {
  await host.session.execute(
    `const count = arguments[0];
     const state = { done: false, error: null, times: [], ackedMs: 0 };
     window.__burst = state;
     (async () => {
       const started = performance.now();
       for (let i = 1; i <= count; i++) state.times.push(await window.__composer.send("Очередь " + i + " из " + count));
       while (window.__composer.unsent() > 0) await new Promise((done) => requestAnimationFrame(done));
       state.ackedMs = performance.now() - started;
       state.done = true;
     })().catch((error) => { state.error = String(error); state.done = true; });`,
    [BURST],
  );
  return runEnded(host, "__burst", burstState, 1000, "the composer burst");
}

const queueState = z.object({
  done: z.boolean(),
  error: z.string().nullable(),
  takes: z.array(z.number()),
  startedAt: z.number(),
  enteredAt: z.number(),
  ackedAt: z.number(),
});

/**
 * Phase 1b: the send queue as the desktop page runs it, the way a user who types fast meets it:
 * texts handed to the composer as fast as it takes them, without waiting for any to show, until
 * the last has been acknowledged and its row drawn as sent. The queue's own pace is the part after
 * the typing: the texts the server did not hold yet when the last was typed, over the time until
 * the last was acknowledged (the server's count read every 20 ms beside the page's clock, which is
 * the same wall clock).
 */
async function queueRun(host: RunningHost, count: number, storedNow: () => number, webCpuMs: () => number) {
  // The server's count of the texts and the web process's processor time, every 20 ms.
  const counts: [number, number, number][] = [];
  const counter = setInterval(() => counts.push([Date.now(), storedNow(), webCpuMs()]), 20);
  try {
    await host.session.execute(
      `const count = arguments[0];
       const state = { done: false, error: null, takes: [], startedAt: Date.now(), enteredAt: 0, ackedAt: 0 };
       window.__queue = state;
       (async () => {
         const last = "Поток " + count + " из " + count;
         for (let i = 1; i <= count; i++) state.takes.push(await window.__composer.take("Поток " + i + " из " + count));
         state.enteredAt = Date.now();
         while (!window.__composer.newest().includes(last) || window.__composer.unsent() > 0) await new Promise((done) => requestAnimationFrame(done));
         state.ackedAt = Date.now();
         state.done = true;
       })().catch((error) => { state.error = String(error); state.done = true; });`,
      [count],
    );
    const state = await runEnded(host, "__queue", queueState, 500, "the queue run");
    const before = counts.find(([at]) => at >= state.startedAt)?.[1] ?? storedNow();
    const typed = counts.findLast(([at]) => at <= state.enteredAt);
    const acked = counts.find(([at]) => at >= state.ackedAt) ?? counts.at(-1);
    const atTyped = typed?.[1] ?? before;
    const drainCpuMs = typed && acked ? acked[2] - typed[2] : NaN;
    return { ...state, leftWhenTyped: count - (atTyped - before), drainCpuMs };
  } finally {
    clearInterval(counter);
  }
}

/** The desktop user's side of the soak: a text every 2 s, with the file when one is ready. */
async function startOwnTraffic(host: RunningHost) {
  await host.session.execute(
    `const every = arguments[0];
     const state = { texts: 0, files: 0, busy: false, error: null };
     window.__own = state;
     state.timer = setInterval(() => {
       if (state.busy) return;
       const tile = window.__composer.tile();
       if (tile !== null && tile !== "ready") return;
       state.busy = true;
       window.__composer.send("Своё " + (state.texts + 1)).then(
         () => { state.texts += 1; if (tile === "ready") state.files += 1; state.busy = false; },
         (error) => { state.error = String(error); state.busy = false; },
       );
     }, every);`,
    [OUT_EVERY_MS],
  );
}

const ownState = z.object({ texts: z.number(), files: z.number(), error: z.string().nullable() });

async function stopOwnTraffic(host: RunningHost) {
  // A file still on its way goes out with the next text first.
  await until(host.session, "return window.__composer.tile() === null;", [], 120_000);
  await host.session.execute("clearInterval(window.__own.timer);");
  await until(host.session, "return !window.__own.busy && window.__composer.unsent() === 0;", [], 120_000);
  return ownState.parse(await host.session.execute("return window.__own;"));
}

/** The other account's side: texts at a steady rate, with reactions and edits of its own texts. */
function peerTraffic(peer: SoakPeer, until: number) {
  const counts = { texts: 0, reactions: 0, edits: 0, late: 0 };
  const recent: Message[] = [];
  const done = (async () => {
    const started = Date.now();
    for (let i = 1; Date.now() < until; i++) {
      const due = started + (i * 1000) / RATE;
      const wait = due - Date.now();
      if (wait > 0) await sleep(wait);
      else counts.late += 1;
      const sent = await peer.sendText(`Входящее ${i}: как дела с задачей?`);
      counts.texts += 1;
      recent.push(sent);
      if (recent.length > 10) recent.shift();
      const pick = recent[Math.floor(Math.random() * recent.length)]!;
      if (i % 25 === 0) {
        await peer.react(pick.id, "👍");
        counts.reactions += 1;
      }
      if (i % 40 === 0) {
        await peer.edit(pick, `Входящее (исправлено) ${i}`);
        counts.edits += 1;
      }
    }
  })();
  return { counts, done };
}

const server = await startDevServer({ port: 0, testMode: true, accessTokenTtlSec: 24 * 3600 });
const anna = server.control.seedUser({ phone: "+79160000401", displayName: "Анна", username: "soak_anna" });
const boris = server.control.seedUser({ phone: "+79160000402", displayName: PEER, username: "soak_boris" });
const doriId = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id] }).id;
const folder = mkdtempSync(join(tmpdir(), "vexo-soak-bench-"));
const filePath = join(folder, "заметки.txt");
writeFileSync(filePath, "Заметки к созвону\n".repeat(3000));

const peer = await startSoakPeer({
  apiUrl: server.url,
  wsUrl: server.wsUrl,
  userId: boris.id,
  accessToken: server.control.signIn(boris.id).tokens.accessToken,
  doriId,
});
const binary = soakHostBinary(join(folder, "host"));
const host = await launchHost({ binary, env: { ...(SYSTEM_MALLOC ? { Malloc: "1" } : {}), ...(PROFILE ? profilerEnv(PROFILE) : {}) } });
try {
  await host.session.setScriptTimeout(60_000);
  await signInHostPage(host, server, server.control.signIn(anna.id).tokens.refreshToken);
  await openChatFromList(host.session, PEER);
  await sleep(2000);
  await host.session.execute(COMPOSER_SCRIPT);

  // Phase 1.
  const burst = await composerBurst(host);
  const head = burst.times.slice(0, 50);
  const tail = burst.times.slice(-50);
  console.log(
    `composer: ${BURST} texts sent with Enter, each after the one before showed; time from Enter to the frame with the text's row: ` +
      `1st ${burst.times[0]!.toFixed(1)} ms, ${BURST}th ${burst.times.at(-1)!.toFixed(1)} ms; median of the first 50 ${median(head).toFixed(1)} ms, ` +
      `of the last 50 ${median(tail).toFixed(1)} ms: ${(median(tail) / median(head)).toFixed(2)}x (goal <= 1.20x)`,
  );
  console.log(
    `send queue in the desktop page, encrypted direct chat: ${BURST} texts acknowledged ${(burst.ackedMs / 1000).toFixed(2)} s after the first Enter: ` +
      `${((BURST * 1000) / burst.ackedMs).toFixed(0)} texts a second, bounded by the composer's own pace of ${((BURST * 1000) / burst.times.reduce((a, b) => a + b, 0)).toFixed(0)} a second`,
  );

  // Phase 1b.
  await sleep(5_000);
  const ownStored = () => server.control.storedMessages(doriId).filter((m) => m.senderId === anna.id).length;
  const webAtQueue = processes(binary, host).web;
  const queued = await queueRun(host, QUEUE, ownStored, () => webAtQueue.reduce((total, pid) => total + cpuMs(pid), 0));
  const sentBefore = ownStored();
  const typingS = (queued.enteredAt - queued.startedAt) / 1000;
  const drainS = (queued.ackedAt - queued.enteredAt) / 1000;
  console.log(
    `send queue in the desktop page, encrypted direct chat: ${QUEUE} texts handed to the composer as fast as it took them, ` +
      `in ${typingS.toFixed(2)} s (${(QUEUE / typingS).toFixed(0)} a second, median ${median(queued.takes).toFixed(1)} ms a text); ` +
      `${queued.leftWhenTyped} not yet with the server then, all acknowledged ${drainS.toFixed(2)} s later: ` +
      `the queue alone ${drainS > 0 ? (queued.leftWhenTyped / drainS).toFixed(0) : "—"} texts a second (goal >= 100); ` +
      `from the first Enter to the last acknowledgement ${((QUEUE * 1000) / (queued.ackedAt - queued.startedAt)).toFixed(0)} a second`,
  );
  // The engine alone drawing the same drain at the goal's pace, in the chat as the page left it.
  const left = queued.leftWhenTyped;
  const drained = Array.from({ length: left }, (_, i) => `Поток ${QUEUE - left + i + 1} из ${QUEUE}`);
  const reference = await drainReference(host.session, drained, DRAIN_REFERENCE_RATE);
  const ownPerText = queued.drainCpuMs / left;
  const referencePerText = reference.cpuMs / reference.texts;
  console.log(
    `send queue drain, the page's web process: ${queued.drainCpuMs.toFixed(0)} ms of processor time in ${drainS.toFixed(2)} s ` +
      `(${((queued.drainCpuMs / (drainS * 1000)) * 100).toFixed(0)} % of one core), ${ownPerText.toFixed(1)} ms a text`,
  );
  console.log(
    `send queue drain, static reference (the engine alone making the drain's changes to the same rows in the captured chat, ` +
      `${DRAIN_REFERENCE_RATE} texts a second in ten draws a second; ${reference.drawn} of ${reference.texts} rows in the document, ${reference.cuts} pages cut off the newest block, ` +
      `the chat list's preview ${reference.preview ? "set with each draw" : "not found"}; ${reference.fidelity}): ` +
      `done in ${(reference.drainMs / 1000).toFixed(2)} s (${((reference.texts * 1000) / reference.drainMs).toFixed(0)} texts a second), ` +
      `web process ${reference.cpuMs.toFixed(0)} ms of processor time (${((reference.cpuMs / reference.drainMs) * 100).toFixed(0)} % of one core), ` +
      `${referencePerText.toFixed(1)} ms a text; frames over 20 ms: ${reference.frames.filter((ms) => ms > 20).length} of ${reference.frames.length}; ` +
      `ours / reference a text: ${(ownPerText / referencePerText).toFixed(2)}x`,
  );

  // Phase 2.
  await sleep(10_000);
  const pids = processes(binary, host);
  const started = Date.now();
  const samples: Sample[] = [sample(pids, started)];
  const sampler = setInterval(() => samples.push(sample(pids, started)), SAMPLE_MS);
  await host.session.execute(HEAP_SCRIPT, [HEAP_SAMPLE_MS]);
  const before = { ...samples[0]!, pss: pssMiB(pids.web) };
  const trafficEnds = Date.now() + TRAFFIC_MS;
  const incoming = peerTraffic(peer, trafficEnds);
  await startOwnTraffic(host);
  const fileInput = await host.session.findElement('[data-testid="composer-files"]');
  while (Date.now() + FILE_EVERY_MS < trafficEnds) {
    await sleep(FILE_EVERY_MS);
    await host.session.sendKeys(fileInput, filePath);
  }
  await incoming.done;
  const own = await stopOwnTraffic(host);
  if (own.error !== null) throw new Error(`the desktop user's traffic failed: ${own.error}`);
  const endsAt = (Date.now() - started) / 1000;
  const atEnd = sample(pids, started);
  await sleep(SETTLE_MS);
  const settled = { ...sample(pids, started), pss: pssMiB(pids.web) };
  samples.push(settled);
  clearInterval(sampler);
  const heap = await stopHeapSamples(host, started);

  // Every text once, in the order sent: what the server holds of each side.
  const stored = server.control.storedMessages(doriId);
  const mine = stored.filter((m) => m.senderId === anna.id).length;
  const theirs = stored.filter((m) => m.senderId === boris.id).length;
  if (sentBefore !== BURST + QUEUE) throw new Error(`the server holds ${sentBefore} texts of the desktop user after the queue run, not ${BURST + QUEUE}`);
  if (mine !== BURST + QUEUE + own.texts) throw new Error(`the server holds ${mine} texts of the desktop user, not ${BURST + QUEUE + own.texts}`);
  if (theirs !== incoming.counts.texts) throw new Error(`the server holds ${theirs} texts of the peer, not ${incoming.counts.texts}`);

  const warm = samples.filter((s) => s.at * 1000 >= WARM_UP_MS && s.at <= endsAt);
  const perHour = (key: "web" | "host") => slope(warm.map((s) => [s.at / 3600, s[key]]));
  const peakWeb = Math.max(...samples.map((s) => s.web));
  console.log(
    `soak: ${MINUTES} min of traffic: ${incoming.counts.texts} sealed texts in (${RATE} a second; ${incoming.counts.late} sent late), ` +
      `${incoming.counts.reactions} reactions, ${incoming.counts.edits} edits; ${own.texts} texts out through the composer, ${own.files} of them with a file`,
  );
  console.log(
    `soak: web process RSS ${before.web.toFixed(1)} MiB before (PSS ${before.pss.toFixed(1)}), peak ${peakWeb.toFixed(1)}, ` +
      `${atEnd.web.toFixed(1)} at the end of the traffic, ${settled.web.toFixed(1)} ${SETTLE_MS / 1000} s later (PSS ${settled.pss.toFixed(1)}): ` +
      `${(settled.web - before.web).toFixed(1)} MiB above the start (goal <= 30 MB after 1,000 live texts)`,
  );
  const warmHeap = heap.filter((s) => s.at * 1000 >= WARM_UP_MS && s.at <= endsAt);
  const heapAt = (seconds: number) => heap.reduce((best, s) => (Math.abs(s.at - seconds) < Math.abs(best.at - seconds) ? s : best));
  const [heapBefore, heapEnd, heapSettled] = [heapAt(0), heapAt(endsAt), heap.at(-1)!];
  console.log(
    `soak: script heap, live at the engine's last collection: ${heapBefore.live.toFixed(1)} MiB before, ${heapEnd.live.toFixed(1)} at the end of the traffic, ` +
      `${heapSettled.live.toFixed(1)} after; growth after the warm-up ${slope(warmHeap.map((s) => [s.at / 3600, s.live])).toFixed(1)} MiB an hour`,
  );
  console.log(
    `soak: script heap, capacity of its blocks: ${heapBefore.capacity.toFixed(1)} MiB before, ${heapEnd.capacity.toFixed(1)} at the end of the traffic, ` +
      `${heapSettled.capacity.toFixed(1)} after; growth after the warm-up ${slope(warmHeap.map((s) => [s.at / 3600, s.capacity])).toFixed(1)} MiB an hour`,
  );
  console.log(
    `soak: elements in the document: ${heapBefore.elements} before, ${heapEnd.elements} at the end of the traffic, ${heapSettled.elements} after; ` +
      `most ${Math.max(...heap.map((s) => s.elements))}`,
  );
  if (SYSTEM_MALLOC) {
    for (const [key, what] of [["inUse", "in use"], ["free", "lying free"]] as const) {
      console.log(
        `soak: the engine's native memory on the C library's allocator, ${what}: ${heapBefore[key].toFixed(1)} MiB before, ` +
          `${heapEnd[key].toFixed(1)} at the end of the traffic, ${heapSettled[key].toFixed(1)} after; ` +
          `growth after the warm-up ${slope(warmHeap.map((s) => [s.at / 3600, s[key]])).toFixed(1)} MiB an hour`,
      );
    }
  }
  for (const key of ["web", "host"] as const) {
    const grows = perHour(key);
    console.log(
      `soak: ${key === "web" ? "web process" : "host"} growth after the first ${(WARM_UP_MS / 1000).toFixed(0)} s of traffic: ` +
        `${grows.toFixed(1)} MiB an hour, ${((grows / before[key]) * 100).toFixed(1)} % of its start an hour (goal <= 10 %)` +
        (key === "host" ? `; host RSS ${before.host.toFixed(1)} -> ${atEnd.host.toFixed(1)} -> ${settled.host.toFixed(1)} MiB` : ""),
    );
  }
  mkdirSync(resolve(PLOT, ".."), { recursive: true });
  writeFileSync(
    PLOT,
    memoryChart(`Memory, ${MINUTES} min of live traffic in an encrypted chat, then ${SETTLE_MS / 1000} s idle`, [
      { name: "web process", colour: "#4f46e5", points: samples.map((s) => [s.at, s.web]) },
      { name: "host", colour: "#059669", points: samples.map((s) => [s.at, s.host]) },
      { name: "script heap, blocks", colour: "#d97706", points: heap.map((s) => [s.at, s.capacity]) },
      { name: "script heap, live", colour: "#dc2626", points: heap.map((s) => [s.at, s.live]) },
      ...(SYSTEM_MALLOC
        ? [
            { name: "native, in use", colour: "#7c3aed", points: heap.map((s): [number, number] => [s.at, s.inUse]) },
            { name: "native, free", colour: "#0891b2", points: heap.map((s): [number, number] => [s.at, s.free]) },
          ]
        : []),
    ], [0, endsAt]),
  );
  writeFileSync(PLOT.replace(/\.svg$/, ".json"), JSON.stringify({ trafficEndsAt: endsAt, samples, heap }));
  console.log(`soak: memory plot written to ${PLOT}, its readings beside it as JSON`);
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  peer.stop();
  await host.stop().catch(() => undefined);
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
if (PROFILE) console.log(`soak: the engine's sampling profile written into ${PROFILE} (JSCSampilingProfile-*.txt)`);
