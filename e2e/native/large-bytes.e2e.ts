// Large bytes between the page and the host cross as sealed shared memory through the host's
// web-process extension instead of the ipc scheme, and the host's channel and event messages
// reach the page through it instead of as scripts; the page sees the same either way. Proven
// here on the real host: byte answers and bodies on both sides of the size where the shared
// path starts, held once, the extension's functions out of reach of the page's frames, the
// memory of a call whose page went away let go, messages whole and in order, and, without the
// extension, the same calls answered through the scheme and the same messages delivered, with
// one word on stderr.
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readlinkSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, launchHost, waitForBridge } from "./support/host";
import { commandName, descendants, hostPids } from "./support/processes";
import { waitFor } from "./support/wait-for";

// Where the host's shared path starts (its launch values say so to the page).
const SHARED_FROM = 64 * 1024;
const SIZES = [0, 1, SHARED_FROM - 1, SHARED_FROM, 5 * 1024 * 1024 + 3];

/** Bytes that differ at every position within a period that is no power of two. */
function pattern(size: number): Buffer {
  const bytes = Buffer.allocUnsafe(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 11)) % 251;
  return bytes;
}
const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

interface Peer {
  url(path: string): string;
  uploads: { size: number; sha256: string; contentType?: string }[];
  close(): Promise<void>;
}

/** GET /bytes/<n> answers n patterned bytes; /slow/<n> the same after a second; PUT /upload records. */
async function startPeer(): Promise<Peer> {
  const uploads: Peer["uploads"] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const [, kind, size] = (req.url ?? "/").split("/");
      if ((kind === "bytes" || kind === "slow") && req.method === "GET") {
        const body = pattern(Number(size));
        const send = () => res.writeHead(200, { "content-length": body.length }).end(body);
        if (kind === "slow") setTimeout(send, 1000);
        else send();
      } else if (kind === "upload" && req.method === "PUT") {
        const body = Buffer.concat(chunks);
        uploads.push({ size: body.length, sha256: sha256(body), contentType: req.headers["content-type"] });
        res.writeHead(201).end();
      } else {
        res.writeHead(404).end();
      }
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    url: (path) => `http://127.0.0.1:${port}${path}`,
    uploads,
    async close() {
      server.closeAllConnections();
      await new Promise<void>((done) => server.close(() => done()));
    },
  };
}

/** Downloads in the page; answers the size and SHA-256 of what the page holds, or the rejection. */
async function downloadInPage(host: RunningHost, url: string): Promise<unknown> {
  return host.session.executeAsync(
    `const [url, done] = arguments;
     window.__VEXO_IPC__.invoke("net_download", { url })
       .then(async (buffer) => {
         window.__kept = buffer;
         const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", buffer));
         done({ size: buffer.byteLength, kind: Object.prototype.toString.call(buffer),
                sha256: [...digest].map((b) => b.toString(16).padStart(2, "0")).join("") });
       }, (error) => done({ error: String(error) }));`,
    [url],
  );
}

/** Uploads patterned bytes made in the page as the page's upload does; answers the status. */
async function uploadInPage(host: RunningHost, url: string, size: number): Promise<unknown> {
  return host.session.executeAsync(
    `const [url, size, done] = arguments;
     const bytes = new Uint8Array(size);
     for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 11)) % 251;
     window.__VEXO_IPC__.invoke("net_upload", bytes, { headers: {
       "x-vexo-url": url, "x-vexo-method": "PUT", "x-vexo-content-type": "application/x-test" } })
       .then((status) => done({ status }), (error) => done({ error: String(error) }));`,
    [url, size],
  );
}

/**
 * Starts recording what the bridge sends through the scheme: it looks the page's fetch up at
 * each call, so a wrapper sees every scheme call with its body's size and its answer's type.
 */
async function recordSchemeCalls(host: RunningHost): Promise<void> {
  await host.session.execute(`window.__scheme = [];
    const original = window.fetch;
    window.fetch = (url, init) => original(url, init).then((response) => {
      const command = decodeURIComponent(String(url).split("/").pop());
      // The app's own start-up calls are not this suite's.
      if (command !== "net_upload" && command !== "net_download") return response;
      window.__scheme.push({ command,
        body: init && init.body instanceof Uint8Array ? init.body.byteLength : "json",
        answer: response.headers.get("content-type") });
      return response;
    });`);
}

async function schemeCalls(host: RunningHost): Promise<unknown> {
  return host.session.execute("const calls = window.__scheme; window.__scheme = []; return calls;");
}

const TICKET_TYPE = "application/vnd.vexo.shared-ticket";

/** The host's process and its web process. */
/** Texts that a message string or a script literal could spoil: quotes, a line separator, Cyrillic, an emoji. */
const EVENT_TEXTS = Array.from({ length: 30 }, (_, i) => `№${i} "кавычки" \\ \u2028 😀 </script>`);

/** Emits the texts to the page's own listener and answers what it heard, in the order heard. */
async function eventsHeard(host: RunningHost): Promise<unknown> {
  return host.session.executeAsync(
    `const [texts, done] = arguments;
     const heard = [];
     window.__VEXO_IPC__.listen("e2e/heard", (event) => heard.push(event.payload)).then(async (unlisten) => {
       await Promise.all(texts.map((text) => window.__VEXO_IPC__.emit("e2e/heard", text)));
       const deadline = Date.now() + 5000;
       while (heard.length < texts.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
       await unlisten();
       done(heard);
     });`,
    [EVENT_TEXTS],
  );
}

function processesOf(host: RunningHost, binary = hostBinary()): { host: number; web: number } {
  const [root] = hostPids(binary, host.runtimeDir);
  if (root === undefined) throw new Error("the host process was not found");
  const [web] = descendants(root).filter((pid) => commandName(pid).startsWith("WebKitWebProces"));
  if (web === undefined) throw new Error("the web process was not found");
  return { host: root, web };
}

/** Open descriptors of a process that are the bridge's memory files. */
function memoryFilesOpen(pid: number): number {
  let count = 0;
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      if (readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith("/memfd:vexo-bytes")) count++;
    } catch {
      // closed meanwhile
    }
  }
  return count;
}

/** Bytes of the bridge's memory files mapped into a process. */
function memoryFilesMapped(pid: number): number {
  let bytes = 0;
  for (const line of readFileSync(`/proc/${pid}/maps`, "utf8").split("\n")) {
    if (!line.includes("/memfd:vexo-bytes")) continue;
    const [start, end] = line.split(" ")[0]!.split("-").map((hex) => Number.parseInt(hex, 16));
    bytes += end! - start!;
  }
  return bytes;
}

let peer: Peer;
beforeAll(async () => {
  peer = await startPeer();
});
afterAll(async () => {
  await peer?.close();
});

describe("large bytes through the extension", () => {
  let host: RunningHost;
  beforeAll(async () => {
    host = await launchHost();
    await waitForBridge(host.session);
    await host.session.setScriptTimeout(60_000);
  });
  afterAll(async () => {
    await host?.stop();
  });

  it("gives the page every byte answer whole, an ArrayBuffer on either side of the shared path's size", async () => {
    for (const size of SIZES) {
      expect(await downloadInPage(host, peer.url(`/bytes/${size}`)), `${size} bytes`).toEqual({
        size,
        kind: "[object ArrayBuffer]",
        sha256: sha256(pattern(size)),
      });
    }
  });

  it("sends large bodies beside the scheme, and has large answers fetched beside it, small ones through it", async () => {
    await recordSchemeCalls(host);
    await uploadInPage(host, peer.url("/upload"), SHARED_FROM - 1);
    await uploadInPage(host, peer.url("/upload"), SHARED_FROM);
    await downloadInPage(host, peer.url(`/bytes/${SHARED_FROM - 1}`));
    await downloadInPage(host, peer.url(`/bytes/${SHARED_FROM}`));
    expect(await schemeCalls(host)).toEqual([
      { command: "net_upload", body: SHARED_FROM - 1, answer: "application/json" },
      { command: "net_download", body: "json", answer: "application/octet-stream" },
      { command: "net_download", body: "json", answer: TICKET_TYPE },
    ]);
  });

  it("holds a large answer once, in the page's buffer, with no memory file left behind", async () => {
    const size = 5 * 1024 * 1024 + 3;
    expect(await downloadInPage(host, peer.url(`/bytes/${size}`))).toMatchObject({ size });
    const { host: hostPid, web } = processesOf(host);
    expect(memoryFilesOpen(hostPid)).toBe(0);
    expect(memoryFilesOpen(web)).toBe(0);
    expect(memoryFilesMapped(web)).toBe(0);
    // The page's own buffer, to write into as any other.
    const rewritten = await host.session.executeAsync(
      `const done = arguments[0];
       const view = new Uint8Array(window.__kept);
       view[4096] = 1; view[4096] = view[4096] + 1;
       done([view[4096], view[4097], view.length]);`,
    );
    expect(rewritten).toEqual([2, pattern(4098)[4097], size]);
  });

  it("sends every byte body whole to the server, on either side of the shared path's size", async () => {
    for (const size of SIZES) {
      peer.uploads.length = 0;
      expect(await uploadInPage(host, peer.url("/upload"), size), `${size} bytes`).toEqual({ status: 201 });
      expect(peer.uploads).toEqual([{ size, sha256: sha256(pattern(size)), contentType: "application/x-test" }]);
    }
  });

  it("answers a large body for an unknown command with the dispatcher's own refusal", async () => {
    const answer = await host.session.executeAsync(
      `const done = arguments[0];
       window.__VEXO_IPC__.invoke("no_such_command", new Uint8Array(${SHARED_FROM}))
         .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    );
    expect(answer).toEqual({ error: "Command no_such_command not found" });
  });

  it("hands channel and event messages to the page through it, whole and in order", async () => {
    expect(await eventsHeard(host)).toEqual(EVENT_TEXTS);
  });

  it("keeps the extension's functions from the page's own scripts and from every frame", async () => {
    const seen = await host.session.executeAsync(
      `const done = arguments[0];
       const frames = [
         Object.assign(document.createElement("iframe"), { srcdoc: "<p>same origin</p>" }),
         Object.assign(document.createElement("iframe"), { src: "about:blank" }),
       ];
       let loaded = 0;
       for (const frame of frames) {
         frame.onload = () => {
           if (++loaded < frames.length) return;
           const result = {
             main: typeof window.__VEXO_SHARED__,
             frames: frames.map((f) => typeof f.contentWindow.__VEXO_SHARED__),
             descriptor: Object.getOwnPropertyNames(window).filter((n) => n.includes("SHARED")),
           };
           frames.forEach((f) => f.remove());
           done(result);
         };
         document.body.append(frame);
       }`,
    );
    expect(seen).toEqual({ main: "undefined", frames: ["undefined", "undefined"], descriptor: [] });
  });

  it("lets go of the memory of an answer whose page went away before it arrived", async () => {
    const { host: hostPid } = processesOf(host);
    await host.session.execute(
      `window.__VEXO_IPC__.invoke("net_download", { url: arguments[0] }).catch(() => {});`,
      [peer.url(`/slow/${8 * 1024 * 1024}`)],
    );
    await host.session.execute("location.reload();");
    await new Promise((done) => setTimeout(done, 300));
    await waitForBridge(host.session);
    // The answer comes in after the reload; nothing of it stays in either process.
    await new Promise((done) => setTimeout(done, 2000));
    const { web } = processesOf(host);
    expect(memoryFilesOpen(hostPid)).toBe(0);
    expect(memoryFilesOpen(web)).toBe(0);
    expect(memoryFilesMapped(web)).toBe(0);
    // And the new page's calls are answered as before.
    expect(await downloadInPage(host, peer.url(`/bytes/${SHARED_FROM}`))).toMatchObject({ size: SHARED_FROM });
  });
});

describe("without the extension", () => {
  const folder = mkdtempSync(join(tmpdir(), "vexo-no-extension-"));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  // A copy of the program in a folder of its own finds no extension beside it; one with a
  // broken file in its place finds one that the web process cannot load.
  const cases = [
    { name: "missing", prepare: () => undefined, says: "the web process extension is missing" },
    {
      name: "failing to load",
      prepare: (dir: string) => {
        mkdirSync(join(dir, "web-extension"));
        writeFileSync(join(dir, "web-extension", "libvexo-bridge.so"), "not a library");
      },
      says: "did not load",
    },
  ];
  for (const { name, prepare, says } of cases) {
    it(`answers the same calls through the scheme when the extension is ${name}, and says so once`, async () => {
      const dir = join(folder, name.replace(/ /g, "-"));
      mkdirSync(dir);
      prepare(dir);
      const binary = join(dir, "vexo-chat");
      copyFileSync(hostBinary(), binary);
      const host = await launchHost({ binary });
      try {
        await waitForBridge(host.session);
        await host.session.setScriptTimeout(60_000);
        await recordSchemeCalls(host);
        const size = 5 * 1024 * 1024 + 3;
        expect(await downloadInPage(host, peer.url(`/bytes/${size}`))).toEqual({
          size,
          kind: "[object ArrayBuffer]",
          sha256: sha256(pattern(size)),
        });
        peer.uploads.length = 0;
        expect(await uploadInPage(host, peer.url("/upload"), size)).toEqual({ status: 201 });
        expect(peer.uploads).toMatchObject([{ size, sha256: sha256(pattern(size)) }]);
        expect(await schemeCalls(host)).toEqual([
          { command: "net_download", body: "json", answer: "application/octet-stream" },
          { command: "net_upload", body: size, answer: "application/json" },
        ]);
        expect(await eventsHeard(host)).toEqual(EVENT_TEXTS);
        await host.session.execute("location.reload();");
        await new Promise((done) => setTimeout(done, 300));
        await waitForBridge(host.session);
        const lines = await waitFor("the fallback's word on stderr", () => {
          const found = host.log().split("\n").filter((line) => line.includes("large bytes cross the ipc scheme"));
          return found.length > 0 ? found : undefined;
        });
        expect(lines).toHaveLength(1);
        expect(lines[0]).toContain(says);
        expect(memoryFilesMapped(processesOf(host, binary).web)).toBe(0);
      } finally {
        await host.stop();
      }
    });
  }
});
