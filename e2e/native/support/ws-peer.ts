// A loopback WebSocket server for the native socket suite, and the page-side probe that opens
// sockets through the host's bridge and keeps every event exactly as the page received it.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { type WebSocket, WebSocketServer } from "ws";
import { z } from "zod";
import type { Session } from "./webdriver";

/** What the server saw of one connection. */
export interface PeerConnection {
  path: string;
  texts: string[];
  /** The code of the client's close frame (1005 when it carried none), once it came. */
  closeCode: number | null;
  closed: Promise<void>;
}

export interface WsPeer {
  /** ws://127.0.0.1:<port><path> */
  url(path: string): string;
  connections: PeerConnection[];
  close(): Promise<void>;
}

/**
 * Texts are echoed, except two cues: "please close" is answered with a close frame 4401
 * "token expired", "please drop" with the end of the TCP connection and no close frame. On the
 * path /record nothing is echoed.
 */
export async function startWsPeer(): Promise<WsPeer> {
  const http: Server = createServer((_req, res) => res.writeHead(404).end());
  const wss = new WebSocketServer({ server: http });
  const connections: PeerConnection[] = [];
  const sockets = new Set<WebSocket>();

  wss.on("connection", (ws, req) => {
    sockets.add(ws);
    let ended: () => void = () => undefined;
    const connection: PeerConnection = {
      path: req.url ?? "/",
      texts: [],
      closeCode: null,
      closed: new Promise((done) => (ended = done)),
    };
    connections.push(connection);
    ws.on("message", (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString("utf8");
      connection.texts.push(text);
      if (text === "please close") ws.close(4401, "token expired");
      else if (text === "please drop") ws.terminate();
      else if (connection.path !== "/record") ws.send(text);
    });
    ws.on("close", (code) => {
      connection.closeCode = code;
      sockets.delete(ws);
      ended();
    });
  });

  await new Promise<void>((done) => http.listen(0, "127.0.0.1", done));
  const { port } = http.address() as AddressInfo;
  return {
    url: (path) => `ws://127.0.0.1:${port}${path}`,
    connections,
    async close() {
      for (const ws of sockets) ws.terminate();
      await new Promise<void>((done) => wss.close(() => done()));
      await new Promise<void>((done) => http.close(() => done()));
    },
  };
}

const recordedEvent = z.object({ raw: z.string() });
const connectAnswer = z.union([
  z.object({ ok: z.literal(true), value: z.number() }),
  z.object({ ok: z.literal(false), error: z.string() }),
]);

/**
 * Installs the probe in the page. The bridge parses each channel message with the global
 * JSON.parse right before it calls the channel's handler, so the text seen there is the
 * host's message byte for byte.
 */
export async function installProbe(session: Session): Promise<void> {
  await session.execute(`
    if (window.__wsProbe) return;
    const parse = JSON.parse;
    let lastText = null;
    JSON.parse = function (text, reviver) { lastText = text; return parse.call(JSON, text, reviver); };
    const probes = [];
    window.__wsProbe = {
      connect(url) {
        const probe = { id: null, events: [] };
        probes.push(probe);
        const channel = new window.__VEXO_IPC__.Channel((message) =>
          probe.events.push({ raw: lastText, type: message && message.type }));
        return window.__VEXO_IPC__.invoke("ws_connect", { url, onEvent: channel }).then(
          (id) => { probe.id = id; return { ok: true, value: id }; },
          (error) => ({ ok: false, error: String(error) }));
      },
      events(id) { const p = probes.find((x) => x.id === id); return p ? p.events : []; },
    };`);
}

/** ws_connect from the page with a fresh channel: the socket id, or the rejection text. */
export async function pageConnect(session: Session, url: string): Promise<z.infer<typeof connectAnswer>> {
  const answer = await session.executeAsync(
    `const [url, done] = arguments; window.__wsProbe.connect(url).then(done);`,
    [url],
  );
  return connectAnswer.parse(answer);
}

/** The socket's events so far, each the exact text the page was handed. */
export async function pageEvents(session: Session, id: number): Promise<string[]> {
  const events = z.array(recordedEvent).parse(await session.execute("return window.__wsProbe.events(arguments[0]);", [id]));
  return events.map((e) => e.raw);
}

/** Waits until the page has received `count` events of the socket (or more), then answers them all. */
export async function waitForPageEvents(session: Session, id: number, count: number, timeoutMs = 10_000): Promise<string[]> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const events = await pageEvents(session, id);
    if (events.length >= count || Date.now() > deadline) return events;
    await new Promise((done) => setTimeout(done, 50));
  }
}
