// Startup benchmark of the desktop host under Xvfb: cold start to the page's first paint, and
// the resident memory of the host with its web and network processes after 10 s idle.
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus).
//
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/startup_bench.mts [runs]
import { execFileSync } from "node:child_process";
import { z } from "zod";
import { hostBinary, launchHost, waitForBridge } from "../../e2e/native/support/host";
import { commandName, descendants, hostPids, memoryKiB, startedAtMs } from "../../e2e/native/support/processes";

const runs = Number(process.argv[2] ?? 5);
const idleMs = 10_000;
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim()) || 100;

const paintTiming = z.object({ timeOrigin: z.number(), paint: z.number().nullable(), load: z.number() });

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? (sorted[middle] as number) : ((sorted[middle - 1] as number) + (sorted[middle] as number)) / 2;
}

const starts: number[] = [];
const memories: number[] = [];
for (let run = 0; run < runs; run++) {
  const host = await launchHost();
  try {
    await waitForBridge(host.session);
    const [pid] = hostPids(hostBinary(), host.runtimeDir);
    if (pid === undefined) throw new Error("the host process was not found");
    const timing = paintTiming.parse(
      await host.session.execute(`const paint = performance.getEntriesByType("paint");
        const first = paint.find((e) => e.name === "first-contentful-paint") ?? paint[0];
        const nav = performance.getEntriesByType("navigation")[0];
        return { timeOrigin: performance.timeOrigin, paint: first ? first.startTime : null,
                 load: nav ? nav.loadEventEnd : 0 };`),
    );
    // Without a contentful paint (an empty page) the end of the load event stands in.
    const paintedAt = timing.timeOrigin + (timing.paint ?? timing.load);
    const startedAt = startedAtMs(pid, clockTicks);
    const start = paintedAt - startedAt;
    const navigationAfter = timing.timeOrigin - startedAt;
    starts.push(start);

    await new Promise((done) => setTimeout(done, idleMs));
    const processes = [pid, ...descendants(pid)];
    let rss = 0;
    let pss = 0;
    const parts: string[] = [];
    for (const each of processes) {
      const memory = memoryKiB(each);
      rss += memory.rss;
      pss += memory.pss;
      parts.push(`${commandName(each)} ${(memory.rss / 1024).toFixed(1)}`);
    }
    memories.push(rss / 1024);
    console.log(
      `run ${run + 1}: first paint ${start.toFixed(0)} ms${timing.paint === null ? " (load end)" : ""} ` +
        `(navigation began at ${navigationAfter.toFixed(0)} ms); ` +
        `after ${idleMs / 1000} s idle RSS ${(rss / 1024).toFixed(1)} MB, PSS ${(pss / 1024).toFixed(1)} MB (${parts.join(", ")})`,
    );
  } finally {
    await host.stop();
  }
}
console.log(`median over ${runs} runs: start to first paint ${median(starts).toFixed(0)} ms, RSS ${median(memories).toFixed(1)} MB`);
