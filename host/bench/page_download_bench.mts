// The download road as the page takes it: net_download of 100 MiB from a loopback server,
// invoked through the page's bridge in the real host (driven through WebKitWebDriver), until
// the page holds the bytes as an ArrayBuffer; beside curl on the same server, alternating.
// Where transfer_bench times the command alone, this adds the engine's delivery of the answer
// from the host to the page.
//
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/page_download_bench.mts [runs]
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { promisify } from "node:util";
import { z } from "zod";
import { launchHost, waitForBridge } from "../../e2e/native/support/host";

const runs = Number(process.argv[2] ?? 3);
const size = 100 << 20;
const body = Buffer.alloc(size, 0x76);
const server = createServer((_, response) => {
  response.writeHead(200, { "content-length": size });
  response.end(body);
});
await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/file`;
const run = promisify(execFile);
const pageAnswer = z.object({ ms: z.number(), bytes: z.number() });

const host = await launchHost();
try {
  await waitForBridge(host.session);
  await host.session.setScriptTimeout(300_000);
  let page = Infinity;
  let curl = Infinity;
  for (let i = 0; i < runs; i++) {
    const answer = pageAnswer.parse(
      await host.session.executeAsync(
        `const [url, done] = arguments; const started = performance.now();
         window.__VEXO_IPC__.invoke("net_download", { url }).then(
           (bytes) => done({ ms: performance.now() - started, bytes: bytes.byteLength }), (error) => done(String(error)));`,
        [url],
      ),
    );
    if (answer.bytes !== size) throw new Error(`the page got ${answer.bytes} bytes`);
    page = Math.min(page, answer.ms / 1000);
    const started = performance.now();
    await run("curl", ["-sS", "--fail", "-o", "/dev/null", url]);
    curl = Math.min(curl, (performance.now() - started) / 1000);
  }
  console.log(
    `download 100 MiB into the page: ${page.toFixed(3)} s (${(100 / page).toFixed(0)} MiB/s), curl ${curl.toFixed(3)} s, ` +
      `page/curl ${(page / curl).toFixed(2)} (best of ${runs})`,
  );
} finally {
  await host.stop();
  server.close();
}
