// The byte roads as the page takes them, through the page's bridge in the real host (driven
// through WebKitWebDriver), each beside the same road through the ipc scheme alone (a second
// host with VEXO_LARGE_BYTES=scheme) and, for downloads, beside curl on the same server:
// - net_download of 100 MiB and 1 MiB until the page holds the ArrayBuffer, with the web
//   process's peak resident memory in copies of the file;
// - the sizes around where bytes start to cross as shared memory, downloads and raw uploads, on
//   a third host that sends everything that way (VEXO_LARGE_BYTES=1), to show where it pays;
// - small calls (net_fetch of a short JSON answer), which stay on the scheme in both builds;
// - a socket's writes (ws_send of a 600-byte text to a loopback server), which this build posts
//   as the extension's messages, each awaited: the call's round trip and the web process's main
//   thread a call.
// Rounds alternate between the hosts and curl; medians are compared.
//
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/page_download_bench.mts [runs]
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { promisify } from "node:util";
import { z } from "zod";
import { hostBinary, launchHost, type RunningHost, waitForBridge } from "../../e2e/native/support/host";
import { commandName, descendants, hostPids, mainThreadCpuMs } from "../../e2e/native/support/processes";
import { startWsPeer } from "../../e2e/native/support/ws-peer";

const runs = Number(process.argv[2] ?? 5);
const MiB = 1 << 20;
const body = Buffer.alloc(100 * MiB, 0x76);
const server = createServer((request, response) => {
  const [, kind, size] = (request.url ?? "/").split("/");
  request.resume();
  request.on("end", () => {
    if (kind === "bytes") {
      const length = Number(size);
      response.writeHead(200, { "content-length": length });
      response.end(body.subarray(0, length));
    } else if (kind === "json") {
      response.writeHead(200, { "content-type": "application/json" });
      response.end('{"ok":true}');
    } else {
      response.writeHead(201).end();
    }
  });
});
await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
const run = promisify(execFile);
const timed = z.object({ ms: z.number(), bytes: z.number() });
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function webProcess(host: RunningHost): number {
  const [root] = hostPids(hostBinary(), host.runtimeDir);
  const [web] = descendants(root ?? 0).filter((pid) => commandName(pid).startsWith("WebKitWebProces"));
  if (web === undefined) throw new Error("the web process was not found");
  return web;
}
function residentBytes(pid: number): number {
  return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
}

/** One download into the page, the buffer read through once (as a player or a saved file would). */
async function download(host: RunningHost, size: number): Promise<{ seconds: number; copies: number }> {
  const web = webProcess(host);
  const before = residentBytes(web);
  let peak = before;
  const timer = setInterval(() => (peak = Math.max(peak, residentBytes(web))), 10);
  try {
    const answer = timed.parse(
      await host.session.executeAsync(
        `const [url, done] = arguments; const started = performance.now();
         window.__VEXO_IPC__.invoke("net_download", { url }).then((buffer) => {
           const ms = performance.now() - started;
           const view = new Uint8Array(buffer);
           let sum = 0;
           for (let i = 0; i < view.length; i += 4096) sum += view[i];
           window.__held = buffer;
           done({ ms, bytes: buffer.byteLength + sum * 0 });
         }, (error) => done(String(error)));`,
        [`${base}/bytes/${size}`],
      ),
    );
    if (answer.bytes !== size) throw new Error(`the page got ${answer.bytes} bytes`);
    peak = Math.max(peak, residentBytes(web));
    await host.session.execute("window.__held = null;");
    return { seconds: answer.ms / 1000, copies: (peak - before) / size };
  } finally {
    clearInterval(timer);
  }
}

async function upload(host: RunningHost, size: number): Promise<number> {
  const answer = timed.parse(
    await host.session.executeAsync(
      `const [url, size, done] = arguments; const bytes = new Uint8Array(size).fill(7);
       const started = performance.now();
       window.__VEXO_IPC__.invoke("net_upload", bytes, { headers: { "x-vexo-url": url, "x-vexo-method": "PUT" } })
         .then((status) => done({ ms: performance.now() - started, bytes: status }), (error) => done(String(error)));`,
      [`${base}/upload`, size],
    ),
  );
  if (answer.bytes !== 201) throw new Error(`the upload answered ${answer.bytes}`);
  return answer.ms / 1000;
}

/** Per call, over 200 small calls one after another. */
async function smallCalls(host: RunningHost): Promise<number> {
  const answer = timed.parse(
    await host.session.executeAsync(
      `const [url, done] = arguments; const started = performance.now();
       (async () => { for (let i = 0; i < 200; i++) await window.__VEXO_IPC__.invoke("net_fetch", { request: { url, method: "GET", headers: {} } }); })()
         .then(() => done({ ms: (performance.now() - started) / 200, bytes: 0 }), (error) => done(String(error)));`,
      [`${base}/json`],
    ),
  );
  return answer.ms / 1000;
}

const SOCKET_WRITES = 1000;

/** Per write, over SOCKET_WRITES writes one after another on a socket the page opens. */
async function socketWrites(host: RunningHost, url: string): Promise<{ seconds: number; mainMs: number }> {
  const web = webProcess(host);
  const before = mainThreadCpuMs(web);
  const answer = timed.parse(
    await host.session.executeAsync(
      `const [url, count, done] = arguments; const ipc = window.__VEXO_IPC__;
       const text = "ж".repeat(300);
       (async () => {
         const id = await ipc.invoke("ws_connect", { url, onEvent: new ipc.Channel(() => undefined) });
         const started = performance.now();
         for (let i = 0; i < count; i++) await ipc.invoke("ws_send", { id, data: text });
         const ms = performance.now() - started;
         await ipc.invoke("ws_close", { id });
         return ms;
       })().then((ms) => done({ ms: ms / count, bytes: 0 }), (error) => done(String(error)));`,
      [url, SOCKET_WRITES],
    ),
  );
  return { seconds: answer.ms / 1000, mainMs: (mainThreadCpuMs(web) - before) / SOCKET_WRITES };
}

async function curl(size: number): Promise<number> {
  const started = performance.now();
  await run("curl", ["-sS", "--fail", "-o", "/dev/null", `${base}/bytes/${size}`]);
  return (performance.now() - started) / 1000;
}

const label = (size: number) => (size >= MiB ? `${size / MiB} MiB` : `${size / 1024} KiB`);
const ms = (seconds: number) => `${(seconds * 1000).toFixed(1)} ms`;

const hosts: RunningHost[] = [];
try {
  const launched = await Promise.all([
    launchHost({ env: { VEXO_LARGE_BYTES: "scheme" } }),
    launchHost(),
    launchHost({ env: { VEXO_LARGE_BYTES: "1" } }),
  ]);
  hosts.push(...launched);
  const [scheme, shared, always] = launched as [RunningHost, RunningHost, RunningHost];
  for (const host of hosts) {
    await waitForBridge(host.session);
    await host.session.setScriptTimeout(300_000);
  }

  console.log(`download into the page (median of ${runs}; copies: the web process's peak above its reading before)`);
  for (const size of [100 * MiB, MiB]) {
    const times = { scheme: [] as number[], shared: [] as number[], curl: [] as number[] };
    const copies = { scheme: 0, shared: 0 };
    for (let i = 0; i < runs; i++) {
      const old = await download(scheme, size);
      times.scheme.push(old.seconds);
      copies.scheme = Math.max(copies.scheme, old.copies);
      const now = await download(shared, size);
      times.shared.push(now.seconds);
      copies.shared = Math.max(copies.shared, now.copies);
      times.curl.push(await curl(size));
    }
    const [s, n, c] = [median(times.scheme), median(times.shared), median(times.curl)];
    const goal = size === MiB ? 2 : 1.5;
    console.log(
      `  ${label(size)}: shared ${ms(n)} (${(n / c).toFixed(2)}x curl, goal <= ${goal}x), ` +
        `scheme ${ms(s)} (${(s / c).toFixed(2)}x curl), curl ${ms(c)}; shared/scheme ${(n / s).toFixed(3)}; ` +
        `web process copies: shared ${copies.shared.toFixed(2)}, scheme ${copies.scheme.toFixed(2)}`,
    );
  }

  console.log(`where the shared path pays (median of ${runs}, everything shared against everything on the scheme)`);
  for (const size of [4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024, MiB]) {
    const down = { scheme: [] as number[], shared: [] as number[] };
    const up = { scheme: [] as number[], shared: [] as number[] };
    for (let i = 0; i < runs * 2; i++) {
      down.scheme.push((await download(scheme, size)).seconds);
      down.shared.push((await download(always, size)).seconds);
      up.scheme.push(await upload(scheme, size));
      up.shared.push(await upload(always, size));
    }
    const [ds, dn, us, un] = [median(down.scheme), median(down.shared), median(up.scheme), median(up.shared)];
    console.log(
      `  ${label(size)}: download shared ${ms(dn)} scheme ${ms(ds)} (${(dn / ds).toFixed(2)}x); ` +
        `upload shared ${ms(un)} scheme ${ms(us)} (${(un / us).toFixed(2)}x)`,
    );
  }

  const small = { scheme: [] as number[], shared: [] as number[] };
  for (let i = 0; i < runs; i++) {
    small.scheme.push(await smallCalls(scheme));
    small.shared.push(await smallCalls(shared));
  }
  const [ss, sn] = [median(small.scheme), median(small.shared)];
  console.log(
    `small calls (net_fetch, 200 one after another, median of ${runs}): this build ${ms(sn)} a call, ` +
      `scheme only ${ms(ss)}; ${(sn / ss).toFixed(2)}x (goal <= 1x)`,
  );
  const peer = await startWsPeer();
  try {
    const writes = { scheme: [] as number[], shared: [] as number[], schemeMain: [] as number[], sharedMain: [] as number[] };
    for (let i = 0; i < runs; i++) {
      const old = await socketWrites(scheme, peer.url("/record"));
      writes.scheme.push(old.seconds);
      writes.schemeMain.push(old.mainMs);
      const now = await socketWrites(shared, peer.url("/record"));
      writes.shared.push(now.seconds);
      writes.sharedMain.push(now.mainMs);
    }
    const [ws, wn] = [median(writes.scheme), median(writes.shared)];
    const [mainScheme, mainShared] = [median(writes.schemeMain), median(writes.sharedMain)];
    const fine = (seconds: number) => `${(seconds * 1000).toFixed(3)} ms`;
    console.log(
      `socket writes (ws_send of 600 bytes, ${SOCKET_WRITES} one after another, median of ${runs}): ` +
        `this build ${fine(wn)} a call, scheme only ${fine(ws)}; ${(wn / ws).toFixed(2)}x; ` +
        `the web process's main thread ${mainShared.toFixed(3)} ms a call, scheme only ${mainScheme.toFixed(3)}; ` +
        `${(mainShared / mainScheme).toFixed(2)}x`,
    );
  } finally {
    await peer.close();
  }
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  await Promise.all(hosts.map((host) => host.stop()));
  server.close();
}
