// Sending a 100 MiB file in an encrypted chat from the desktop host, signed in against the
// development server on this machine: the file is picked in the composer's file input (through
// WebKitWebDriver, as the chooser would hand it over), the page seals it, presigns it and puts it
// through net_upload into the server's loopback object store. Timed in the page from the input's
// change to the attachment shown ready (upload confirmed). Meanwhile the resident memory of the
// page's web process, the host and the engine's network process is sampled from /proc.
//
// Against the same work done by hand: Node reading the file and sealing it with the same cipher
// through the app's libsodium (one call), then curl putting the sealed bytes into the same store
// under a presigned URL of the same kind. Beside it the same send through the ipc scheme alone
// (a second host, VEXO_LARGE_BYTES=scheme), where the file crosses in the engine's request instead
// of as shared memory. Runs alternate; the best of each is compared. The memory files themselves
// are in no process's resident memory while only a descriptor holds them, so the system's shared
// memory is sampled beside the processes.
//
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/send_file_bench.mts [runs]
import { execFile } from "node:child_process";
import { randomFillSync } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { ATTACHMENT_MAX_BYTES, type PresignResponse } from "@vexo/shared";
import sodium from "libsodium-wrappers-sumo";
import { z } from "zod";
import { startDevServer } from "../../devserver/src/server";
import { openChatFromList, signInHostPage, until } from "../../e2e/native/support/conversation";
import { hostBinary, launchHost, type RunningHost } from "../../e2e/native/support/host";
import { commandName, descendants, hostPids } from "../../e2e/native/support/processes";

const RUNS = Number(process.argv[2] ?? 3);
// The largest file an encrypted chat takes: sealed, it is exactly the server's 100 MiB limit.
const TAG_BYTES = 16;
const PLAIN_BYTES = ATTACHMENT_MAX_BYTES - TAG_BYTES;
const FILE_AD = new TextEncoder().encode("vexo:file:v1");
const SAMPLE_MS = 20;
const PEER = "Борис";

type Role = "web" | "host" | "network" | "shmem";
const ROLES: Role[] = ["web", "host", "network", "shmem"];
type Resident = Record<Role, number>;

const run = promisify(execFile);
const MiB = 2 ** 20;

/** The host's own process and the engine's processes under it, by role. */
function processes(host: RunningHost): Record<Exclude<Role, "shmem">, number[]> {
  const [root] = hostPids(hostBinary(), host.runtimeDir);
  if (root === undefined) throw new Error("the host process was not found");
  const below = descendants(root);
  return {
    host: [root],
    web: below.filter((pid) => commandName(pid).startsWith("WebKitWebProces")),
    network: below.filter((pid) => commandName(pid).startsWith("WebKitNetworkPr")),
  };
}

/**
 * A process's resident memory in bytes, from its status file alone: the proportional figures of
 * smaps_rollup walk the page tables under the process's memory lock, which, read every few
 * milliseconds, stalls a process that is allocating as much as these do.
 */
function residentBytes(pid: number): number {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

/** The machine's shared memory (memory files among it) in bytes. */
function shmemBytes(): number {
  return Number(/^Shmem:\s+(\d+)/m.exec(readFileSync("/proc/meminfo", "utf8"))?.[1] ?? 0) * 1024;
}

/** Resident memory in bytes, summed over each role's processes. */
function resident(pids: Record<Exclude<Role, "shmem">, number[]>): Resident {
  const sum = (list: number[]) => list.reduce((total, pid) => total + residentBytes(pid), 0);
  return { web: sum(pids.web), host: sum(pids.host), network: sum(pids.network), shmem: shmemBytes() };
}

/** Samples until stopped; answers each role's resident memory before and at its highest. */
function sampler(pids: Record<Exclude<Role, "shmem">, number[]>) {
  const before = resident(pids);
  const peak = { ...before };
  const timer = setInterval(() => {
    const now = resident(pids);
    for (const role of ROLES) peak[role] = Math.max(peak[role], now[role]);
  }, SAMPLE_MS);
  return {
    stop(): { before: Resident; peak: Resident } {
      clearInterval(timer);
      const now = resident(pids);
      for (const role of ROLES) peak[role] = Math.max(peak[role], now[role]);
      return { before, peak };
    },
  };
}

const sendAnswer = z.object({ ms: z.number(), state: z.string(), title: z.string().optional() });

/** Picks the file in the composer and waits, in the page, until its tile is ready or failed. */
async function sendInHost(host: RunningHost, path: string): Promise<{ seconds: number; before: Resident; peak: Resident }> {
  await host.session.execute(
    `const input = document.querySelector('[data-testid="composer-files"]');
     const bench = { started: 0, ended: 0, state: "", title: "" };
     window.__sendBench = bench;
     input.addEventListener("change", () => {
       bench.started = performance.now();
       const watch = () => {
         const tile = document.querySelector('[aria-label="Вложения"] li');
         const state = tile?.getAttribute("data-state");
         if (state === "ready" || state === "failed") {
           bench.ended = performance.now();
           bench.state = state;
           bench.title = tile.querySelector("[title]")?.getAttribute("title") ?? "";
         } else setTimeout(watch, 5);
       };
       watch();
     }, { once: true, capture: true });`,
  );
  const pids = processes(host);
  const sampling = sampler(pids);
  const input = await host.session.findElement('[data-testid="composer-files"]');
  await host.session.sendKeys(input, path);
  const done = await until(
    host.session,
    `const b = window.__sendBench; return b.ended > 0 ? { ms: b.ended - b.started, state: b.state, title: b.title } : null;`,
    [],
    10 * 60_000,
  );
  const memory = sampling.stop();
  const answer = sendAnswer.parse(done);
  if (answer.state !== "ready") throw new Error(`the upload failed in the page: ${answer.title ?? answer.state}`);
  // The next run starts from an empty composer.
  await host.session.execute(`document.querySelector('[aria-label="Вложения"] li button[aria-label^="Убрать"]').click();`);
  await until(host.session, `return document.querySelector('[aria-label="Вложения"] li') === null;`);
  return { seconds: answer.ms / 1000, ...memory };
}

/** The same cipher by hand: one XChaCha20-Poly1305 (IETF) call, the file's label as data. */
function sealByHand(path: string): { seconds: number; sealed: Uint8Array } {
  const started = performance.now();
  const plain = readFileSync(path);
  const key = sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  const nonce = sodium.randombytes_buf(sodium.crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  const sealed = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plain, FILE_AD, null, nonce, key);
  return { seconds: (performance.now() - started) / 1000, sealed };
}

async function curlPut(presign: PresignResponse, path: string): Promise<number> {
  const contentType = presign.headers["Content-Type"] ?? "application/octet-stream";
  const started = performance.now();
  const { stdout } = await run("curl", [
    "-sS", "--fail", "-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT",
    "-H", `Content-Type: ${contentType}`, "--data-binary", `@${path}`, presign.uploadUrl,
  ]);
  const seconds = (performance.now() - started) / 1000;
  if (stdout.trim() !== "200") throw new Error(`curl's upload answered ${stdout}`);
  return seconds;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

await sodium.ready;
const folder = mkdtempSync(join(tmpdir(), "vexo-send-bench-"));
const plainPath = join(folder, "отчёт.bin");
const sealedPath = join(folder, "sealed.bin");
writeFileSync(plainPath, randomFillSync(Buffer.allocUnsafe(PLAIN_BYTES)));

const server = await startDevServer({ port: 0, testMode: true });
const anna = server.control.seedUser({ phone: "+79160000301", displayName: "Анна", username: "bench_sender" });
const boris = server.control.seedUser({ phone: "+79160000302", displayName: PEER, username: "bench_peer" });
server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id] });

/** A presigned PUT as the page asks for a sealed file of this size. */
async function presign(): Promise<PresignResponse> {
  // A fresh access token each time: at a high load the runs outlast one.
  const token = server.control.signIn(anna.id).tokens.accessToken;
  const response = await fetch(`${server.url}/v1/attachments/presign`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ fileName: "file", mime: "application/octet-stream", size: PLAIN_BYTES + TAG_BYTES, encrypted: true, kind: "file" }),
  });
  if (!response.ok) throw new Error(`presign answered ${response.status}: ${await response.text()}`);
  return (await response.json()) as PresignResponse;
}

type Build = "shared" | "scheme";
const BUILDS: Build[] = ["shared", "scheme"];
const hosts: Partial<Record<Build, RunningHost>> = {};
try {
  hosts.shared = await launchHost();
  hosts.scheme = await launchHost({ env: { VEXO_LARGE_BYTES: "scheme" } });
  for (const build of BUILDS) {
    const host = hosts[build]!;
    await host.session.setScriptTimeout(60_000);
    await signInHostPage(host, server, server.control.signIn(anna.id).tokens.refreshToken);
    await openChatFromList(host.session, PEER);
  }
  // Let the start-up settle before the first reading.
  await new Promise((done) => setTimeout(done, 2000));

  // libsodium's first large call in a process grows its heap and waits for the engine's optimising
  // compiler; the page pays that once too, in its first run, which the best of several leaves out.
  sealByHand(plainPath);

  const empty = (): Resident => ({ web: 0, host: 0, network: 0, shmem: 0 });
  const page: Record<Build, number[]> = { shared: [], scheme: [] };
  const copies: Record<Build, Resident> = { shared: empty(), scheme: empty() };
  const peaks: Record<Build, Resident> = { shared: empty(), scheme: empty() };
  const byHand: { seal: number; curl: number }[] = [];
  for (let i = 0; i < RUNS; i++) {
    const line: string[] = [];
    for (const build of BUILDS) {
      const sent = await sendInHost(hosts[build]!, plainPath);
      page[build].push(sent.seconds);
      for (const role of ROLES) {
        copies[build][role] = Math.max(copies[build][role], (sent.peak[role] - sent.before[role]) / (PLAIN_BYTES + TAG_BYTES));
        peaks[build][role] = Math.max(peaks[build][role], sent.peak[role]);
      }
      line.push(
        `${build} ${sent.seconds.toFixed(3)} s (` +
          ROLES.map((role) => `${role} ${(sent.before[role] / MiB).toFixed(0)} → ${(sent.peak[role] / MiB).toFixed(0)} MiB`).join(", ") +
          ")",
      );
    }
    const sealed = sealByHand(plainPath);
    writeFileSync(sealedPath, sealed.sealed);
    const curl = await curlPut(await presign(), sealedPath);
    byHand.push({ seal: sealed.seconds, curl });
    console.log(`run ${i + 1}: ${line.join("; ")}; by hand seal ${sealed.seconds.toFixed(3)} s + curl ${curl.toFixed(3)} s`);
  }

  const sums = byHand.map((b) => b.seal + b.curl);
  const bestSum = Math.min(...sums);
  const seal = Math.min(...byHand.map((b) => b.seal));
  const curl = Math.min(...byHand.map((b) => b.curl));
  for (const build of BUILDS) {
    const best = Math.min(...page[build]);
    const goal = build === "shared" ? " (goal <= 1.20x)" : "";
    console.log(
      `send 100 MiB in an encrypted chat, ${build === "shared" ? "bytes as shared memory" : "bytes through the ipc scheme"}: ` +
        `${best.toFixed(3)} s (median ${median(page[build]).toFixed(3)} s); ` +
        `seal ${seal.toFixed(3)} s + curl ${curl.toFixed(3)} s = ${bestSum.toFixed(3)} s (best sum); ` +
        `host/(seal+curl) ${(best / bestSum).toFixed(2)}x${goal}, best of ${RUNS}`,
    );
    console.log(
      `  peak memory while sending, in copies of the file above the reading before the send` +
        `${build === "shared" ? " (goal: web process at most 2, host at most 1 beyond curl's)" : ""}: ` +
        ROLES.map((role) => `${role === "shmem" ? "shared memory" : `${role} process`} ${copies[build][role].toFixed(2)} (peak ${(peaks[build][role] / MiB).toFixed(0)} MiB)`).join(", "),
    );
  }
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  for (const build of BUILDS) await hosts[build]?.stop().catch(() => undefined);
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
