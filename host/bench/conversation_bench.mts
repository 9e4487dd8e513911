// Conversation benchmark in WebKitGTK: a chat of 10,000 messages against the development server
// on this machine. The chat is opened (time until its first page is painted), then the list is
// scrolled to the top, again on every frame, until the oldest message is drawn, which pages
// through all 200 history pages as a reader dragging to the top would. Reported: time to the
// first painted page, the longest and the 95th-percentile frame while paging and the web
// process's CPU time for it (steadier than frame times on a busy machine), the engine's web
// process memory before opening, with the first page and at the end, against the size of the
// messages themselves (their JSON as served); and the memory once more after 20 s left alone, in
// which the engine may collect its garbage and give memory back by itself, labelled as such.
//
// Run in the desktop host, signed in through its own page and opening the chat from the chat
// list. Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/conversation_bench.mts
import { z } from "zod";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { signInHostPage, until } from "../../e2e/native/support/conversation";
import { hostBinary, launchHost, type RunningHost, waitForBridge } from "../../e2e/native/support/host";
import { commandName, cpuMs, descendants, hostPids, memoryKiB } from "../../e2e/native/support/processes";

const MESSAGES = Number(process.env.CONVERSATION_BENCH_MESSAGES ?? 10_000);
const PAGE_SIZE = 50;
const PAGING_TIMEOUT_MS = Number(process.env.CONVERSATION_BENCH_TIMEOUT_MS ?? 10 * 60_000);
const TITLE = "Десять тысяч";
/** How long the engine is left alone before the last memory reading. */
const SETTLE_MS = 20_000;

const PHRASES = [
  "Доброе утро!",
  "Созвон переносится на 15:00, ссылка та же.",
  "Посмотрел макет — в целом нравится, но отступы в шапке я бы уменьшил, а кнопку сделал заметнее.",
  "Ок",
  "Выложил сборку, проверьте, пожалуйста, вход по коду и список чатов.",
  "Да, согласен 👍",
  "Кто-нибудь знает, почему тесты падают только ночью? Похоже на часовой пояс.",
  "Спасибо!",
];

interface Figures {
  openMs: number;
  frames: number[];
  pagingMs: number;
  /** The web process's CPU time while paging, all its threads. */
  pagingCpuMs: number;
  nodes: number;
}

const pagingState = z.object({ done: z.boolean(), frames: z.array(z.number()), pagingMs: z.number(), nodes: z.number() });

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
}

function webProcesses(host: RunningHost): number[] {
  const [root] = hostPids(hostBinary(), host.runtimeDir);
  if (root === undefined) throw new Error("the host process was not found");
  return descendants(root).filter((pid) => commandName(pid).startsWith("WebKitWebProces"));
}

const webProcessCpuMs = (host: RunningHost) => webProcesses(host).reduce((total, pid) => total + cpuMs(pid), 0);

/** The engine's web process of the window: its resident and proportional memory in MiB. */
function webProcessMiB(host: RunningHost): { rss: number; pss: number } {
  let rss = 0;
  let pss = 0;
  for (const pid of webProcesses(host)) {
    const m = memoryKiB(pid);
    rss += m.rss;
    pss += m.pss;
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

/** Opens the chat from the chat list and waits for the frame after the newest row appeared. */
async function openChat(host: RunningHost, title: string, newestId: string): Promise<number> {
  const value = await host.session.executeAsync(
    `const [title, newestId, done] = arguments;
     const started = performance.now();
     [...document.querySelectorAll("button")].find((b) => b.textContent.includes(title)).click();
     const check = () => {
       if (document.getElementById("msg-" + newestId)) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
       else requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    [title, newestId],
  );
  return z.number().parse(value);
}

/** Scrolls to the top on every frame until the oldest message is drawn, timing each frame. */
async function pageToTop(host: RunningHost, oldestId: string): Promise<Omit<Figures, "openMs" | "pagingCpuMs">> {
  await host.session.execute(
    `const oldestId = arguments[0];
     const list = document.querySelector('[role="log"]');
     const state = { done: false, frames: [], pagingMs: 0, nodes: 0 };
     window.__pagingBench = state;
     const started = performance.now();
     let last = started;
     const tick = (now) => {
       state.frames.push(now - last);
       last = now;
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
    [oldestId],
  );
  const deadline = Date.now() + PAGING_TIMEOUT_MS;
  for (;;) {
    await new Promise((done) => setTimeout(done, 1000));
    const state = pagingState.parse(await host.session.execute("return window.__pagingBench;"));
    if (state.done) return { frames: state.frames.slice(1), pagingMs: state.pagingMs, nodes: state.nodes };
    if (Date.now() > deadline) {
      const where = await host.session.execute(
        `const l = document.querySelector('[role="log"]');
         return { blocks: document.querySelectorAll("[data-block]").length, scrollTop: l.scrollTop, scrollHeight: l.scrollHeight, top: l.lastElementChild.outerHTML.slice(0, 300), rows: document.querySelectorAll("[data-message-row]").length };`,
      );
      throw new Error(`the history did not reach its oldest message in time: ${state.frames.length} frames, ${JSON.stringify(where)}`);
    }
  }
}

async function seedChat(server: DevServer) {
  const anna = server.control.seedUser({ phone: "+79160000001", displayName: "Анна", username: "bench_anna" });
  const boris = server.control.seedUser({ phone: "+79160000002", displayName: "Борис", username: "bench_boris" });
  const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: TITLE }).id;
  // Runs of one to three messages per sender, so the list groups as a real one does.
  const senders = Array.from({ length: MESSAGES }, (_, i) => ((i * 7) % 5 < 2 ? anna.id : boris.id));
  const ids = senders.map((senderId, i) => server.control.seedHistory(chat, [senderId], 1, () => `${PHRASES[i % PHRASES.length]} (${i + 1})`)[0]!);
  // The messages' own size: their records as the server hands them over, page by page.
  const token = server.control.signIn(anna.id).tokens.accessToken;
  let bytes = 0;
  let cursor: string | null = null;
  do {
    const query: string = cursor === null ? `limit=${PAGE_SIZE}` : `limit=${PAGE_SIZE}&before=${cursor}`;
    const response = await fetch(`${server.url}/v1/chats/${chat}/messages?${query}`, { headers: { Authorization: `Bearer ${token}` } });
    const page = (await response.json()) as { items: unknown[]; nextCursor: string | null };
    for (const item of page.items) bytes += Buffer.byteLength(JSON.stringify(item));
    cursor = page.nextCursor;
  } while (cursor !== null);
  return { anna, chat, newest: ids.at(-1)!, oldest: ids[0]!, bytes };
}

interface Memory {
  rss: number;
  pss: number;
}

function report(where: string, figures: Figures, memory: { idle: Memory; first: Memory; end: Memory; settled: Memory }, bytes: number) {
  const frames = figures.frames;
  const longest = Math.max(...frames);
  const p95 = percentile(frames, 95);
  const grown = memory.end.rss - memory.first.rss;
  const own = bytes / 2 ** 20;
  console.log(`${where}: first page painted ${figures.openMs.toFixed(0)} ms after opening the chat (goal < 100 ms)`);
  console.log(
    `${where}: paging ${MESSAGES} messages to the top in ${(figures.pagingMs / 1000).toFixed(1)} s, ${frames.length} frames, ` +
      `longest ${longest.toFixed(1)} ms, 95th percentile ${p95.toFixed(1)} ms (goal: none over 50 ms), ${figures.nodes} elements in the document at the end; ` +
      `web process CPU ${(figures.pagingCpuMs / 1000).toFixed(1)} s (${(figures.pagingCpuMs / (MESSAGES / PAGE_SIZE)).toFixed(0)} ms a page)`,
  );
  console.log(
    `${where}: web process RSS ${memory.idle.rss.toFixed(1)} MiB before opening, ${memory.first.rss.toFixed(1)} MiB with the first page, ` +
      `${memory.end.rss.toFixed(1)} MiB at the end (PSS ${memory.end.pss.toFixed(1)} MiB); grew ${grown.toFixed(1)} MiB for ` +
      `${own.toFixed(1)} MiB of messages (${(grown / own).toFixed(2)}x)`,
  );
  const settled = memory.settled.rss - memory.first.rss;
  console.log(
    `${where}: ${SETTLE_MS / 1000} s later, left alone for the engine to collect and give back by itself: web process RSS ${memory.settled.rss.toFixed(1)} MiB ` +
      `(PSS ${memory.settled.pss.toFixed(1)} MiB); grew ${settled.toFixed(1)} MiB (${(settled / own).toFixed(2)}x)`,
  );
}

const server = await startDevServer({ port: 0, testMode: true });
const host = await launchHost();
try {
  const seeded = await seedChat(server);
  console.log(`chat of ${MESSAGES} messages, ${(seeded.bytes / 2 ** 20).toFixed(2)} MiB as served`);
  await waitForBridge(host.session);
  await signInHostPage(host, server, server.control.signIn(seeded.anna.id).tokens.refreshToken);
  await until(host.session, `return [...document.querySelectorAll("button")].some((b) => b.textContent.includes(arguments[0]));`, [TITLE]);
  // Let the start-up settle before the first reading.
  await new Promise((done) => setTimeout(done, 2000));
  const idle = webProcessMiB(host);
  const openMs = await openChat(host, TITLE, seeded.newest);
  await new Promise((done) => setTimeout(done, 1000));
  const first = webProcessMiB(host);
  const cpuBefore = webProcessCpuMs(host);
  const paging = await pageToTop(host, seeded.oldest);
  const pagingCpuMs = webProcessCpuMs(host) - cpuBefore;
  await new Promise((done) => setTimeout(done, 2000));
  const end = webProcessMiB(host);
  await new Promise((done) => setTimeout(done, SETTLE_MS));
  const settled = webProcessMiB(host);
  report("desktop host", { openMs, pagingCpuMs, ...paging }, { idle, first, end, settled }, seeded.bytes);
} finally {
  await host.stop().catch(() => undefined);
  await server.close();
}
