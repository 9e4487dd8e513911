// Every command the page may call, through the real host and its bridge: one answer of each
// kind a command can give — a JSON value, raw bytes, a pre-serialised JSON text, a refusal —
// and after each the host still answers the next call. The network commands reach loopback
// servers only.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type InvokeAnswer, type RunningHost, invoke, launchHost, waitForBridge } from "./support/host";
import { type HttpPeer, peerBytes, startHttpPeer } from "./support/http-peer";
import { type WsPeer, startWsPeer } from "./support/ws-peer";

let host: RunningHost;
let http: HttpPeer;
let ws: WsPeer;

beforeAll(async () => {
  http = await startHttpPeer();
  ws = await startWsPeer();
  host = await launchHost();
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
  await ws?.close();
  await http?.close();
});

/** Calls a command with a raw byte body and call headers, as the page's upload does. */
async function invokeRaw(command: string, bytes: number[], headers: Record<string, string>): Promise<InvokeAnswer> {
  return (await host.session.executeAsync(
    `const [command, bytes, headers, done] = arguments;
     window.__VEXO_IPC__.invoke(command, new Uint8Array(bytes), { headers }).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    [command, bytes, headers],
  )) as InvokeAnswer;
}

/**
 * The member names of a command's answer in the order the host wrote them, read inside the
 * page (the driver's own serialisation does not keep the order).
 */
async function memberOrder(command: string, args: unknown): Promise<unknown> {
  return host.session.executeAsync(
    `const [command, args, done] = arguments;
     window.__VEXO_IPC__.invoke(command, args).then((value) => done(Object.keys(value)), (e) => done(String(e)));`,
    [command, args],
  );
}

/** Each call is followed by one that must be answered: the host is still there. */
async function expectStillAnswering(): Promise<void> {
  expect(await invoke(host.session, "push_supported")).toEqual({ ok: true, value: false });
}

async function openSocket(): Promise<number> {
  const answer = await host.session.executeAsync(
    `const [url, done] = arguments;
     const channel = new window.__VEXO_IPC__.Channel(() => {});
     window.__VEXO_IPC__.invoke("ws_connect", { url, onEvent: channel }).then(done, (e) => done(String(e)));`,
    [ws.url("/record")],
  );
  expect(typeof answer).toBe("number");
  return answer as number;
}

type Kind = "value" | "bytes" | "json text" | "refusal";

interface Case {
  command: string;
  kind: Kind;
  call: () => Promise<InvokeAnswer>;
  check: (answer: InvokeAnswer) => void | Promise<void>;
}

const call = (command: string, args?: unknown) => () => invoke(host.session, command, args);
const refusedWith = (error: string) => (answer: InvokeAnswer) => expect(answer).toEqual({ ok: false, error });
const answeredWith = (value: unknown) => (answer: InvokeAnswer) => expect(answer).toEqual({ ok: true, value });

const cases: Case[] = [
  // net_fetch: every status is an answer, with its members in the host's own order.
  {
    command: "net_fetch",
    kind: "json text",
    call: () => invoke(host.session, "net_fetch", { request: { method: "GET", url: http.url("/json"), headers: {}, timeoutMs: 20_000 } }),
    check: async (answer) => {
      expect(answer).toMatchObject({ ok: true, value: { status: 200, body: '{"greeting":"привет"}' } });
      expect(await memberOrder("net_fetch", { request: { method: "GET", url: http.url("/json") } })).toEqual([
        "status",
        "headers",
        "body",
      ]);
      expect(answer.ok && (answer.value as { headers: Record<string, string> }).headers["x-peer"]).toBe("yes");
    },
  },
  {
    command: "net_fetch",
    kind: "json text",
    call: () => invoke(host.session, "net_fetch", { request: { method: "POST", url: http.url("/missing"), body: "{}" } }),
    check: (answer) => expect(answer).toMatchObject({ ok: true, value: { status: 404 } }),
  },
  {
    command: "net_fetch",
    kind: "refusal",
    call: call("net_fetch", { request: { method: "GET", url: "ftp://127.0.0.1/" } }),
    check: refusedWith("unsupported scheme ftp"),
  },
  {
    command: "net_fetch",
    kind: "refusal",
    call: () => invoke(host.session, "net_fetch", { request: { url: http.url("/json") } }),
    check: refusedWith("invalid args `request` for command `net_fetch`: missing field `method`"),
  },
  // net_upload: the raw form the desktop page uses, and the JSON form.
  {
    command: "net_upload",
    kind: "value",
    call: () => invokeRaw("net_upload", [0, 1, 2, 255], { "x-vexo-url": http.url("/upload"), "x-vexo-method": "PUT", "x-vexo-content-type": "image/png" }),
    check: (answer) => {
      expect(answer).toEqual({ ok: true, value: 201 });
      expect(http.uploads.at(-1)).toEqual({ method: "PUT", contentType: "image/png", bytes: [0, 1, 2, 255] });
    },
  },
  {
    command: "net_upload",
    kind: "value",
    call: () => invoke(host.session, "net_upload", { url: http.url("/upload"), method: "POST", data: "AAEC" }),
    check: (answer) => {
      expect(answer).toEqual({ ok: true, value: 201 });
      expect(http.uploads.at(-1)).toMatchObject({ method: "POST", bytes: [0, 1, 2] });
    },
  },
  {
    command: "net_upload",
    kind: "refusal",
    call: () => invokeRaw("net_upload", [1], {}),
    check: refusedWith("missing x-vexo-url header"),
  },
  // net_download: the body as raw bytes.
  {
    command: "net_download",
    kind: "bytes",
    call: () => invoke(host.session, "net_download", { url: http.url("/bytes") }),
    check: answeredWith({ bytes: peerBytes }),
  },
  {
    command: "net_download",
    kind: "refusal",
    call: call("net_download", { url: "not a url" }),
    check: (answer) => expect(answer.ok).toBe(false),
  },
  // Sockets.
  {
    command: "ws_connect",
    kind: "value",
    call: async () => ({ ok: true, value: await openSocket() }),
    check: (answer) => expect(answer.ok && Number.isInteger(answer.value) && (answer.value as number) >= 1).toBe(true),
  },
  {
    command: "ws_connect",
    kind: "refusal",
    call: call("ws_connect", { url: "http://127.0.0.1:9/", onEvent: "__CHANNEL__:1" }),
    check: (answer) => expect(answer.ok).toBe(false),
  },
  {
    command: "ws_send",
    kind: "value",
    call: async () => invoke(host.session, "ws_send", { id: await openSocket(), data: "hello" }),
    check: answeredWith(null),
  },
  { command: "ws_send", kind: "refusal", call: call("ws_send", { id: 0, data: "x" }), check: refusedWith("socket is closed") },
  {
    command: "ws_close",
    kind: "value",
    call: async () => invoke(host.session, "ws_close", { id: await openSocket() }),
    check: answeredWith(null),
  },
  {
    command: "ws_close",
    kind: "refusal",
    call: call("ws_close", { id: -1 }),
    check: (answer) => expect(answer).toMatchObject({ ok: false, error: expect.stringContaining("invalid args `id`") }),
  },
  // DNS control: the status and a resolution are pre-serialised texts.
  { command: "net_set_dns", kind: "value", call: call("net_set_dns", { mode: { mode: "system" } }), check: answeredWith(null) },
  {
    command: "net_set_dns",
    kind: "refusal",
    call: call("net_set_dns", { mode: { mode: "custom", url: "http://127.0.0.1/dns-query" } }),
    check: refusedWith("custom DoH endpoint must use https"),
  },
  {
    command: "net_dns_status",
    kind: "json text",
    call: call("net_dns_status"),
    check: async (answer) => {
      expect(answer).toMatchObject({ ok: true, value: { mode: { mode: "system" } } });
      expect(await memberOrder("net_dns_status", {})).toEqual(["mode", "lastSource"]);
    },
  },
  {
    command: "net_resolve",
    kind: "json text",
    call: call("net_resolve", { host: "127.0.0.1" }),
    check: async (answer) => {
      expect(answer).toEqual({ ok: true, value: { addresses: ["127.0.0.1"], source: "literal" } });
      expect(await memberOrder("net_resolve", { host: "127.0.0.1" })).toEqual(["addresses", "source"]);
    },
  },
  {
    command: "net_resolve",
    kind: "refusal",
    call: call("net_resolve", { host: 7 }),
    check: refusedWith("invalid args `host` for command `net_resolve`: invalid type: integer `7`, expected a string"),
  },
  // The secure store.
  { command: "secure_set", kind: "value", call: call("secure_set", { key: "e2e.probe", value: "секрет" }), check: answeredWith(null) },
  { command: "secure_get", kind: "value", call: call("secure_get", { key: "e2e.probe" }), check: answeredWith("секрет") },
  { command: "secure_delete", kind: "value", call: call("secure_delete", { key: "e2e.probe" }), check: answeredWith(null) },
  { command: "secure_get", kind: "value", call: call("secure_get", { key: "e2e.probe" }), check: answeredWith(null) },
  {
    command: "secure_get",
    kind: "refusal",
    call: call("secure_get", { key: "bad key" }),
    check: (answer) => expect(answer.ok).toBe(false),
  },
  { command: "secure_set", kind: "refusal", call: call("secure_set", { key: "e2e.probe" }), check: (a) => expect(a.ok).toBe(false) },
  { command: "secure_delete", kind: "refusal", call: call("secure_delete", {}), check: (a) => expect(a.ok).toBe(false) },
  // Push.
  { command: "push_supported", kind: "value", call: call("push_supported"), check: answeredWith(false) },
  {
    command: "push_token",
    kind: "value",
    call: call("push_token", { config: { projectId: "p", applicationId: "a", apiKey: "k", senderId: "s" } }),
    check: answeredWith(null),
  },
  {
    command: "push_token",
    kind: "refusal",
    call: call("push_token", {}),
    check: refusedWith("invalid args `config` for command `push_token`: command push_token missing required key config"),
  },
  // The shell facilities the page uses.
  { command: "plugin:deep-link|get_current", kind: "value", call: call("plugin:deep-link|get_current"), check: answeredWith(null) },
  {
    command: "plugin:notification|is_permission_granted",
    kind: "value",
    call: call("plugin:notification|is_permission_granted"),
    check: answeredWith(true),
  },
  {
    command: "plugin:notification|request_permission",
    kind: "value",
    call: call("plugin:notification|request_permission"),
    check: answeredWith("granted"),
  },
  {
    // The suites' private session bus has no notification service: the bus's own text.
    command: "plugin:notification|notify",
    kind: "refusal",
    call: call("plugin:notification|notify", { title: "vexo chat", body: "проверка" }),
    check: (answer) => expect(answer).toMatchObject({ ok: false, error: expect.stringContaining("Notifications") }),
  },
  {
    command: "plugin:opener|open_url",
    kind: "refusal",
    call: call("plugin:opener|open_url", { url: "file:///etc/passwd" }),
    check: refusedWith("the opener may not open this url: file:///etc/passwd"),
  },
  {
    command: "plugin:os|hostname",
    kind: "refusal",
    call: call("plugin:os|hostname"),
    check: refusedWith("Command plugin:os|hostname not allowed by ACL"),
  },
  {
    command: "plugin:event|listen",
    kind: "value",
    call: async () =>
      (await host.session.executeAsync(
        `const done = arguments[0];
         const handler = new window.__VEXO_IPC__.Channel(() => {});
         window.__VEXO_IPC__.invoke("plugin:event|listen", { event: "deep-link://new-url", handler })
           .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`,
      )) as InvokeAnswer,
    check: (answer) => expect(answer.ok && Number.isInteger(answer.value)).toBe(true),
  },
  {
    command: "plugin:event|unlisten",
    kind: "value",
    call: call("plugin:event|unlisten", { event: "deep-link://new-url", eventId: 1 }),
    check: answeredWith(null),
  },
  {
    command: "plugin:event|listen",
    kind: "refusal",
    call: call("plugin:event|listen", { event: "deep-link://new-url", handler: 5 }),
    check: refusedWith("invalid args `handler` for command `plugin:event|listen`: expected a channel"),
  },
  {
    command: "plugin:event|emit",
    kind: "value",
    call: call("plugin:event|emit", { event: "e2e/probe", payload: { nested: [1, [2, [3]]] } }),
    check: answeredWith(null),
  },
];

describe("every command the page may call, through the real bridge", () => {
  it.each(cases.map((c) => [c.command, c.kind, c] as const))("%s answers a %s", async (_command, _kind, c) => {
    await c.check(await c.call());
    await expectStillAnswering();
  });

  it("covers every answer kind", () => {
    expect(new Set(cases.map((c) => c.kind))).toEqual(new Set<Kind>(["value", "bytes", "json text", "refusal"]));
  });
});

describe("arguments nested without end", () => {
  // 100,000 levels: the depth that used to overflow the stack of whichever thread copied the
  // value first. The body is sent with the bridge's own key, as the bridge would send it.
  it.each(["secure_get", "net_fetch", "net_set_dns", "plugin:event|emit"])(
    "%s refuses them and the host answers the next call",
    async (command) => {
      const answer = await host.session.executeAsync(
        `const [command, done] = arguments;
         const original = window.fetch;
         window.fetch = (url, init) => {
           window.fetch = original;
           const deep = "[".repeat(100000) + "]".repeat(100000);
           const body = '{"event":"e2e/deep","key":' + deep + ',"request":' + deep + ',"mode":' + deep + ',"payload":' + deep + "}";
           return original(url, { ...init, body });
         };
         window.__VEXO_IPC__.invoke(command, {}).then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e) }));`,
        [command],
      );
      expect(answer).toEqual({ ok: false, error: "IPC call refused: the arguments nest deeper than 512 levels" });
      await expectStillAnswering();
    },
  );

  it("takes arguments nested exactly as deep as the bound", async () => {
    // The argument object is the first level; 511 arrays inside it make 512.
    const answer = await host.session.executeAsync(
      `const done = arguments[0];
       let deep = "e2e";
       for (let i = 0; i < 511; i++) deep = [deep];
       window.__VEXO_IPC__.invoke("plugin:event|emit", { event: "e2e/deep", payload: deep })
         .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e) }));`,
    );
    expect(answer).toEqual({ ok: true, value: null });
  });
});

describe("raw bodies of any length", () => {
  // Filling and moving 160 MiB takes a loaded machine well past the usual script time-out.
  beforeAll(() => host.session.setScriptTimeout(120_000));
  afterAll(() => host.session.setScriptTimeout(20_000));

  // Bytes that differ from one read to the next, made the same way in the page and here.
  const byteAt = (i: number) => (i * 31 + (i >>> 13)) & 0xff;
  const digestOf = (length: number) => {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = byteAt(i);
    return createHash("sha256").update(bytes).digest("hex");
  };

  /** Records the length and digest of each body put to it. */
  async function digestPeer() {
    const received: { length: number; digest: string }[] = [];
    const server = createServer((req, res) => {
      const hash = createHash("sha256");
      let length = 0;
      req.on("data", (chunk: Buffer) => {
        hash.update(chunk);
        length += chunk.length;
      });
      req.on("end", () => {
        received.push({ length, digest: hash.digest("hex") });
        res.writeHead(201).end();
      });
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/upload`;
    return { url, received, close: () => new Promise<void>((done) => server.close(() => done())) };
  }

  /** Uploads `length` bytes through the bridge, the length it names replaced by `hint` when given. */
  const upload = (url: string, length: number, hint?: string | null) =>
    host.session.executeAsync(
      `const [url, length, hint, done] = arguments;
       const bytes = new Uint8Array(length);
       for (let i = 0; i < length; i++) bytes[i] = (i * 31 + (i >>> 13)) & 0xff;
       if (hint !== undefined) {
         const original = window.fetch;
         window.fetch = (target, init) => {
           window.fetch = original;
           const headers = { ...init.headers };
           if (hint === null) delete headers["x-vexo-body-length"];
           else headers["x-vexo-body-length"] = hint;
           return original(target, { ...init, headers });
         };
       }
       window.__VEXO_IPC__.invoke("net_upload", bytes, { headers: { "x-vexo-url": url } })
         .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e) }));`,
      [url, length, hint],
    ) as Promise<InvokeAnswer>;

  const MiB = 1024 * 1024;
  it.each<[string, number, string | null | undefined]>([
    ["larger than any one read of it", 20 * MiB + 7, undefined],
    ["of no bytes at all", 0, undefined],
    ["longer than the length it names", 3 * MiB + 5, "1000"],
    ["shorter than the length it names", MiB + 3, String(50 * MiB)],
    ["that names no length", 3 * MiB + 5, null],
    ["that names a length that is not one", 2 * MiB, "2e6"],
  ])("a body %s arrives whole", async (_name, length, hint) => {
    const peer = await digestPeer();
    try {
      expect(await upload(peer.url, length, hint)).toEqual({ ok: true, value: 201 });
      expect(peer.received).toEqual([{ length, digest: digestOf(length) }]);
    } finally {
      await peer.close();
    }
  }, 60_000);

  it("a body past the limit is refused before it is sent, and the host answers the next call", async () => {
    const peer = await digestPeer();
    try {
      const answer = await upload(peer.url, 160 * MiB + 1);
      expect(answer).toEqual({ ok: false, error: "IPC call refused: the body is too large" });
      expect(peer.received).toEqual([]);
      await expectStillAnswering();
    } finally {
      await peer.close();
    }
  }, 120_000);
});
