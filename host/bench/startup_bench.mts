// Start-up benchmark of the desktop host beside a minimal WebKitGTK program (minimal_webview,
// the same engine settings, a tiny page), in alternating runs under Xvfb: the time from
// spawning each program to its page's navigation and to its first contentful paint, and the
// resident (RSS) and proportional (PSS) memory of its processes after 10 s idle. Both run as
// users run them, without the automation mode; each reports its own page's timing
// (VEXO_STARTUP_REPORT, host/src/shell/startup_report.hpp), counted from the spawn instant on
// the same wall clock as the page's timeOrigin. Every run gets a fresh profile.
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus).
//
//   VEXO_HOST_BIN=build/host/vexo-chat VEXO_MINIMAL_BIN=build/host/bench/minimal_webview \
//     npx tsx host/bench/startup_bench.mts [runs]
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { z } from "zod";
import { hostBinary } from "../../e2e/native/support/host";
import { commandName, descendants, memoryKiB } from "../../e2e/native/support/processes";

const runs = Number(process.argv[2] ?? 7);
const idleMs = 10_000;
const repoRoot = resolve(import.meta.dirname, "../..");
const programs = [
  { name: "vexo-chat", binary: hostBinary() },
  { name: "minimal", binary: resolve(repoRoot, process.env.VEXO_MINIMAL_BIN ?? "build/host/bench/minimal_webview") },
] as const;
type ProgramName = (typeof programs)[number]["name"];

const report = z.object({ timeOrigin: z.number(), firstContentfulPaint: z.number().nullable() });
const roles = ["host", "web", "network", "sandbox"] as const;
type Role = (typeof roles)[number];
type Memory = Record<Role, { rss: number; pss: number }>;

interface Run {
  navigation: number;
  paint: number;
  memory: Memory;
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

async function launch(binary: string): Promise<Run> {
  const home = mkdtempSync(join(tmpdir(), "vexo-startup-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: join(home, "run"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    VEXO_STARTUP_REPORT: "1",
  };
  const spawnedAt = performance.timeOrigin + performance.now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let tree: number[] = [];
  try {
    const line = await new Promise<string>((done, failed) => {
      const timer = setTimeout(() => failed(new Error(`${binary} reported no start-up timing`)), 30_000);
      child.once("exit", (code) => failed(new Error(`${binary} ended with ${code} before reporting`)));
      createInterface({ input: child.stdout! }).on("line", (text) => {
        if (!text.startsWith("vexo-startup ")) return;
        clearTimeout(timer);
        done(text.slice("vexo-startup ".length));
      });
    });
    const timing = report.parse(JSON.parse(line));
    if (timing.firstContentfulPaint === null) throw new Error(`${binary}: nothing contentful was painted`);
    await sleep(idleMs);
    const root = child.pid!;
    tree = [root, ...descendants(root)];
    return {
      navigation: timing.timeOrigin - spawnedAt,
      paint: timing.timeOrigin + timing.firstContentfulPaint - spawnedAt,
      memory: measureMemory(root),
    };
  } finally {
    await stop(child, tree);
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

const mb = (value: number) => `${value.toFixed(0)} MB`;
const describe = (memory: Memory, field: "rss" | "pss") =>
  `${mb(total(memory, field))} (${roles.map((role) => memory[role][field].toFixed(0)).join("/")})`;

const hasGpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
console.log(
  `start-up: ${runs} alternating runs after one warm-up, ${hasGpu ? "GPU rendering" : "no GPU render node: GL and compositing off"}, ` +
    `web process sandboxed; memory as host/web/network/sandbox after ${idleMs / 1000} s idle`,
);
const results: Record<ProgramName, Run[]> = { "vexo-chat": [], minimal: [] };
for (let run = 0; run <= runs; run++) {
  // Alternating, and which goes first alternates too.
  const order = run % 2 ? [...programs].reverse() : programs;
  for (const program of order) {
    const result = await launch(program.binary);
    if (run === 0) continue;
    results[program.name].push(result);
    console.log(
      `run ${run} ${program.name.padEnd(9)}: navigation ${result.navigation.toFixed(0)} ms, first contentful paint ` +
        `${result.paint.toFixed(0)} ms; RSS ${describe(result.memory, "rss")}, PSS ${describe(result.memory, "pss")}`,
    );
  }
}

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
const host = summary(results["vexo-chat"]);
const minimal = summary(results.minimal);
for (const [name, value] of [["vexo-chat", host], ["minimal", minimal]] as const) {
  console.log(
    `median ${name.padEnd(9)}: navigation ${value.navigation.toFixed(0)} ms, first contentful paint ${value.paint.toFixed(0)} ms; ` +
      `RSS ${mb(value.rss)} (${roles.map((r) => value.memory[r].rss.toFixed(0)).join("/")}), ` +
      `PSS ${mb(value.pss)} (${roles.map((r) => value.memory[r].pss.toFixed(0)).join("/")})`,
  );
}
const ratio = (a: number, b: number) => (a / b).toFixed(2);
console.log(
  `vexo-chat/minimal: navigation ${ratio(host.navigation, minimal.navigation)}, first contentful paint ` +
    `${ratio(host.paint, minimal.paint)}, RSS ${ratio(host.rss, minimal.rss)}, PSS ${ratio(host.pss, minimal.pss)} ` +
    `(PSS host ${ratio(host.memory.host.pss, minimal.memory.host.pss)}, web ${ratio(host.memory.web.pss, minimal.memory.web.pss)}, ` +
    `network ${ratio(host.memory.network.pss, minimal.memory.network.pss)})`,
);
