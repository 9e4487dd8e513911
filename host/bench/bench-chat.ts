// A long group chat on the development server and a desktop host signed in to it, shared by the
// benchmarks that time the conversation screen.
import type { DevServer } from "../../devserver/src/server";
import { signInHostPage, until } from "../../e2e/native/support/conversation";
import { hostBinary, launchHost, type RunningHost, waitForBridge } from "../../e2e/native/support/host";
import { commandName, cpuMs, descendants, hostPids, memoryKiB } from "../../e2e/native/support/processes";
import { z } from "zod";

export const PAGE_SIZE = 50;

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

export interface SeededChat {
  title: string;
  ownerId: string;
  chat: string;
  newest: string;
  oldest: string;
  /** The messages' own size: their records as the server hands them over. */
  bytes: number;
}

/** A group of two whose history holds `messages` texts, in runs of one to three per sender. */
export async function seedChat(server: DevServer, messages: number, title: string): Promise<SeededChat> {
  const anna = server.control.seedUser({ phone: "+79160000001", displayName: "Анна", username: "bench_anna" });
  const boris = server.control.seedUser({ phone: "+79160000002", displayName: "Борис", username: "bench_boris" });
  const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title }).id;
  const senders = Array.from({ length: messages }, (_, i) => ((i * 7) % 5 < 2 ? anna.id : boris.id));
  const ids = senders.map((senderId, i) => server.control.seedHistory(chat, [senderId], 1, () => `${PHRASES[i % PHRASES.length]} (${i + 1})`)[0]!);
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
  return { title, ownerId: anna.id, chat, newest: ids.at(-1)!, oldest: ids[0]!, bytes };
}

/** A host signed in as the chat's owner, its chat list drawn and settled. */
export async function signedInHost(server: DevServer, seeded: SeededChat): Promise<RunningHost> {
  const host = await launchHost();
  await waitForBridge(host.session);
  await signInHostPage(host, server, server.control.signIn(seeded.ownerId).tokens.refreshToken);
  await until(host.session, `return [...document.querySelectorAll("button")].some((b) => b.textContent.includes(arguments[0]));`, [seeded.title]);
  // Let the start-up settle before anything is read or timed.
  await new Promise((done) => setTimeout(done, 2000));
  return host;
}

/** Where the time of opening a chat goes, in milliseconds from the click. */
export interface Opening {
  /** The frame after the one that showed the newest row. */
  paintedMs: number;
  /** The last of the requests the page made for it answered. */
  answeredMs: number;
  /** The newest row put into the document. */
  committedMs: number;
}

const opening = z.object({ paintedMs: z.number(), answeredMs: z.number(), committedMs: z.number() });

/** Opens the chat from the chat list and times it. */
export async function openChat(host: RunningHost, seeded: SeededChat): Promise<Opening> {
  const value = await host.session.executeAsync(
    `const [title, newestId, done] = arguments;
     const started = performance.now();
     const times = { answeredMs: 0, committedMs: 0 };
     const original = window.fetch;
     let pending = 0;
     window.fetch = function (...args) {
       pending++;
       const settle = () => { if (--pending === 0) times.answeredMs = performance.now() - started; };
       const answer = original.apply(this, args);
       answer.then(settle, settle);
       return answer;
     };
     const rows = new MutationObserver(() => {
       if (times.committedMs === 0 && document.getElementById("msg-" + newestId)) times.committedMs = performance.now() - started;
     });
     rows.observe(document.body, { childList: true, subtree: true });
     [...document.querySelectorAll("button")].find((b) => b.textContent.includes(title)).click();
     const check = () => {
       if (document.getElementById("msg-" + newestId)) {
         requestAnimationFrame(() => requestAnimationFrame(() => {
           rows.disconnect();
           window.fetch = original;
           done({ paintedMs: performance.now() - started, ...times });
         }));
       } else requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    [seeded.title, seeded.newest],
  );
  return opening.parse(value);
}

/** The engine's web processes of the host's window. */
export function webProcesses(host: RunningHost): number[] {
  const [root] = hostPids(hostBinary(), host.runtimeDir);
  if (root === undefined) throw new Error("the host process was not found");
  return descendants(root).filter((pid) => commandName(pid).startsWith("WebKitWebProces"));
}

/** The web processes' CPU time so far, all their threads. */
export const webProcessCpuMs = (host: RunningHost) => webProcesses(host).reduce((total, pid) => total + cpuMs(pid), 0);

export interface Memory {
  rss: number;
  pss: number;
}

/** The web processes' resident and proportional memory in MiB. */
export function webProcessMiB(host: RunningHost): Memory {
  let rss = 0;
  let pss = 0;
  for (const pid of webProcesses(host)) {
    const m = memoryKiB(pid);
    rss += m.rss;
    pss += m.pss;
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

export function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
}

export const median = (values: number[]) => percentile(values, 50);
