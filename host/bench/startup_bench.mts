// Start-up benchmark of the desktop host beside a minimal WebKitGTK program (minimal_webview,
// the same engine settings, a tiny page), in alternating runs under Xvfb. Two starts of the
// host are measured:
// - signed out (a fresh profile, as at a first start): the time from spawning the program to
//   its page's navigation and to its first contentful paint;
// - signed in, as a returning user starts it every day (the profile a previous start left,
//   with the session in the Secret Service): the time from spawning to the chat list of 200
//   chats painted, against the minimal program's first contentful paint.
// And the resident (RSS) and proportional (PSS) memory of each program's processes 10 s after
// that paint. Both run as users run them, without the automation mode; each reports its own
// page's timing (VEXO_STARTUP_REPORT, host/src/shell/startup_report.hpp), counted from the spawn
// instant on the same wall clock as the page's timeOrigin. The signed-in profile is made once,
// through the automation mode, against the development server in this process, after the
// signed-out rounds (see below).
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus).
//
//   VEXO_HOST_BIN=build/host/vexo-chat VEXO_MINIMAL_BIN=build/host/bench/minimal_webview \
//     npx tsx host/bench/startup_bench.mts [runs]
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { z } from "zod";
import { type DevServer, startDevServer } from "../../devserver/src/server";
import { hostBinary, launchHost, waitForBridge } from "../../e2e/native/support/host";
import { until } from "../../e2e/native/support/page-ui";
import { commandName, descendants, memoryKiB } from "../../e2e/native/support/processes";
import { signInHost } from "../../e2e/native/support/signed-in-host";

const runs = Number(process.argv[2] ?? 7);
const idleMs = 10_000;
const CHATS = 200;
/** The chat list, once every chat of the account is in it. */
const CHAT_LIST = `ul[aria-label="Список чатов"][data-count="${CHATS}"]`;
const repoRoot = resolve(import.meta.dirname, "../..");
const minimalBinary = resolve(repoRoot, process.env.VEXO_MINIMAL_BIN ?? "build/host/bench/minimal_webview");

const report = z.object({ timeOrigin: z.number(), firstContentfulPaint: z.number().nullable(), element: z.number().nullable() });
const roles = ["host", "web", "network", "sandbox"] as const;
type Role = (typeof roles)[number];
type Memory = Record<Role, { rss: number; pss: number }>;

interface Run {
  navigation: number;
  /** Spawn to the figure the start is timed by: the first contentful paint, or the painted chat list. */
  paint: number;
  memory: Memory;
}

interface Start {
  name: string;
  binary: string;
  /** The profile to start from; a fresh one, removed afterwards, when absent. */
  home?: string;
  /** Timed to the painting of the first element this selects rather than to the first contentful paint. */
  until?: string;
}

function roleOf(pid: number, root: number): Role {
  if (pid === root) return "host";
  const name = commandName(pid);
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "sandbox"; // bubblewrap and the D-Bus proxy it puts in front of the web process
}

function measureMemory(root: number): Memory {
  const memory = Object.fromEntries(roles.map((role) => [role, { rss: 0, pss: 0 }])) as Memory;
  for (const pid of [root, ...descendants(root)]) {
    const { rss, pss } = memoryKiB(pid);
    const entry = memory[roleOf(pid, root)];
    entry.rss += rss / 1024;
    entry.pss += pss / 1024;
  }
  return memory;
}

const total = (memory: Memory, field: "rss" | "pss") => roles.reduce((sum, role) => sum + memory[role][field], 0);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function stop(child: ChildProcess, tree: number[]): Promise<void> {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill("SIGTERM");
    await new Promise((done) => child.once("exit", done));
  }
  // The engine's processes leave when their parent has gone; the next run starts without them.
  for (let waited = 0; waited < 5_000 && tree.some((pid) => existsSync(`/proc/${pid}`)); waited += 50) await sleep(50);
}

async function launch(start: Start): Promise<Run> {
  const home = start.home ?? mkdtempSync(join(tmpdir(), "vexo-startup-"));
  // The runtime folder (the single-instance socket) is each run's own, the profile is not.
  const runtime = mkdtempSync(join(tmpdir(), "vexo-startup-run-"));
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    VEXO_STARTUP_REPORT: "1",
    ...(start.until ? { VEXO_STARTUP_REPORT_ELEMENT: start.until } : {}),
  };
  const spawnedAt = performance.timeOrigin + performance.now();
  const child = spawn(start.binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let tree: number[] = [];
  try {
    const line = await new Promise<string>((done, failed) => {
      const timer = setTimeout(() => failed(new Error(`${start.name} reported no start-up timing`)), 45_000);
      child.once("exit", (code) => failed(new Error(`${start.name} ended with ${code} before reporting`)));
      createInterface({ input: child.stdout! }).on("line", (text) => {
        if (!text.startsWith("vexo-startup ")) return;
        clearTimeout(timer);
        done(text.slice("vexo-startup ".length));
      });
    });
    const timing = report.parse(JSON.parse(line));
    const painted = start.until ? timing.element : timing.firstContentfulPaint;
    if (painted === null) throw new Error(`${start.name}: ${start.until ? `${start.until} was not painted` : "nothing contentful was painted"}`);
    await sleep(idleMs);
    const root = child.pid!;
    tree = [root, ...descendants(root)];
    return { navigation: timing.timeOrigin - spawnedAt, paint: timing.timeOrigin + painted - spawnedAt, memory: measureMemory(root) };
  } finally {
    await stop(child, tree);
    rmSync(runtime, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    if (!start.home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** An account with 200 chats (direct ones, groups and channels), each with its latest message. */
function seedAccount(server: DevServer): string {
  const phone = (n: number) => `+7916${String(10_000_000 + n).slice(1)}`;
  const me = server.control.seedUser({ phone: phone(0), displayName: "Вера", username: "startup_vera" });
  const peers = Array.from({ length: 150 }, (_, i) =>
    server.control.seedUser({ phone: phone(i + 1), displayName: `Собеседник ${i + 1}`, username: `startup_peer_${i + 1}` }),
  );
  for (let i = 0; i < CHATS; i++) {
    const peer = peers[i % peers.length]!;
    const chat =
      i < 140
        ? server.control.seedChat({ type: "direct", ownerId: me.id, memberIds: [peer.id] })
        : i < 185
          ? server.control.seedChat({ type: "group", ownerId: me.id, memberIds: [peer.id, peers[(i + 1) % peers.length]!.id], title: `Группа ${i - 139}` })
          : server.control.seedChat({ type: "channel", ownerId: peer.id, memberIds: [me.id], title: `Канал ${i - 184}` });
    server.control.seedHistory(chat.id, i % 3 === 0 ? [me.id] : [peer.id], 1 + (i % 3), (n) => `Сообщение ${n + 1} в чате ${i + 1}`);
  }
  return me.id;
}

/** A profile as a returning user has it: signed in once, the session in the Secret Service. */
async function returningProfile(server: DevServer, userId: string): Promise<string> {
  const home = mkdtempSync(join(tmpdir(), "vexo-startup-returning-"));
  const host = await launchHost({ home });
  try {
    await waitForBridge(host.session);
    await signInHost(host.session, server, userId);
    await until("the chat list of every chat", () => host.session.execute("return document.querySelector(arguments[0]) !== null;", [CHAT_LIST]), 30_000);
  } finally {
    await host.stop();
  }
  return home;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

const mb = (value: number) => `${value.toFixed(0)} MB`;
const split = (memory: Memory, field: "rss" | "pss") => roles.map((role) => memory[role][field].toFixed(0)).join("/");
const describe = (memory: Memory, field: "rss" | "pss") => `${mb(total(memory, field))} (${split(memory, field)})`;

function summary(list: Run[]) {
  const memory = Object.fromEntries(
    roles.map((role) => [
      role,
      { rss: median(list.map((r) => r.memory[role].rss)), pss: median(list.map((r) => r.memory[role].pss)) },
    ]),
  ) as Memory;
  return {
    navigation: median(list.map((r) => r.navigation)),
    paint: median(list.map((r) => r.paint)),
    rss: median(list.map((r) => total(r.memory, "rss"))),
    pss: median(list.map((r) => total(r.memory, "pss"))),
    memory,
  };
}

/** Alternating rounds of the given starts, each one first in turn, after one round not counted. */
async function rounds(starts: Start[]): Promise<Map<string, Run[]>> {
  const results = new Map<string, Run[]>(starts.map((start) => [start.name, []]));
  for (let round = 0; round <= runs; round++) {
    const order = starts.map((_, i) => starts[(i + round) % starts.length]!);
    for (const start of order) {
      const result = await launch(start);
      if (round === 0) continue;
      results.get(start.name)!.push(result);
      console.log(
        `round ${round} ${start.name.padEnd(10)}: navigation ${result.navigation.toFixed(0)} ms, ${start.until ? "chat list painted" : "first contentful paint"} ` +
          `${result.paint.toFixed(0)} ms; RSS ${describe(result.memory, "rss")}, PSS ${describe(result.memory, "pss")}`,
      );
    }
  }
  return results;
}

function printMedian(name: string, figure: string, value: ReturnType<typeof summary>) {
  console.log(
    `median ${name.padEnd(10)}: navigation ${value.navigation.toFixed(0)} ms, ${figure} ${value.paint.toFixed(0)} ms; ` +
      `RSS ${mb(value.rss)} (${split(value.memory, "rss")}), PSS ${mb(value.pss)} (${split(value.memory, "pss")})`,
  );
}

const ratio = (a: number, b: number) => (a / b).toFixed(2);
const load = () => `machine load ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${availableParallelism()} cores`;
const hasGpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
console.log(
  `start-up: ${runs} alternating rounds after one warm-up, ${hasGpu ? "GPU rendering" : "no GPU render node: GL and compositing off"}, ` +
    `web process sandboxed; memory as host/web/network/sandbox ${idleMs / 1000} s after the paint timed`,
);

// Signed out first: a fresh profile finds no session of its own and clears the one the shared
// Secret Service holds, so the returning user's profile is made only after these rounds.
{
  console.log("signed out: a fresh profile, to the first contentful paint");
  const results = await rounds([
    { name: "signed out", binary: hostBinary() },
    { name: "minimal", binary: minimalBinary },
  ]);
  const out = summary(results.get("signed out")!);
  const minimal = summary(results.get("minimal")!);
  printMedian("signed out", "first contentful paint", out);
  printMedian("minimal", "first contentful paint", minimal);
  console.log(
    `signed out / minimal: navigation ${ratio(out.navigation, minimal.navigation)}, first contentful paint ` +
      `${ratio(out.paint, minimal.paint)} (goal 1.10), RSS ${ratio(out.rss, minimal.rss)} (goal 1.10), PSS ${ratio(out.pss, minimal.pss)} (goal 1.15) ` +
      `(PSS host ${ratio(out.memory.host.pss, minimal.memory.host.pss)}, web ${ratio(out.memory.web.pss, minimal.memory.web.pss)}, ` +
      `network ${ratio(out.memory.network.pss, minimal.memory.network.pss)}); ${load()}`,
  );
}

{
  console.log(`signed in: a returning user's profile, to the painted list of ${CHATS} chats`);
  const server = await startDevServer({ port: 0, testMode: true });
  let profile: string | undefined;
  try {
    profile = await returningProfile(server, seedAccount(server));
    const results = await rounds([
      { name: "signed in", binary: hostBinary(), home: profile, until: CHAT_LIST },
      { name: "minimal", binary: minimalBinary },
    ]);
    const signedIn = summary(results.get("signed in")!);
    const minimal = summary(results.get("minimal")!);
    printMedian("signed in", "chat list painted", signedIn);
    printMedian("minimal", "first contentful paint", minimal);
    console.log(
      `signed in / minimal: chat list of ${CHATS} chats painted ${signedIn.paint.toFixed(0)} ms against a first contentful paint of ` +
        `${minimal.paint.toFixed(0)} ms, ${ratio(signedIn.paint, minimal.paint)} (goal 2.00); web process ${idleMs / 1000} s later ` +
        `RSS ${mb(signedIn.memory.web.rss)} against ${mb(minimal.memory.web.rss)} (${ratio(signedIn.memory.web.rss, minimal.memory.web.rss)}), ` +
        `PSS ${mb(signedIn.memory.web.pss)} against ${mb(minimal.memory.web.pss)} (${ratio(signedIn.memory.web.pss, minimal.memory.web.pss)}); ` +
        `all processes RSS ${ratio(signedIn.rss, minimal.rss)}, PSS ${ratio(signedIn.pss, minimal.pss)}; ${load()}`,
    );
  } finally {
    if (profile) rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    await server.close();
  }
}
