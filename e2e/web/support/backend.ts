import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";
import { WebSocketServer } from "ws";

export interface ReceivedUpload {
  headers: IncomingMessage["headers"];
  bytes: Buffer;
}

export interface Backend {
  /** http://127.0.0.1:<port> */
  origin: string;
  uploads: ReceivedUpload[];
  close: () => Promise<void>;
}

const CORS = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE",
  "access-control-allow-headers": "*",
  "access-control-expose-headers": "x-test-answer",
};

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

/**
 * What the browser platform talks to in these tests, on loopback only: an echo, an answer that
 * never comes, a presigned-upload stand-in, a file, and WebSockets that echo, close, refuse the
 * handshake or break the protocol after opening.
 */
export async function startBackend(): Promise<Backend> {
  const uploads: ReceivedUpload[] = [];
  const hanging = new Set<ServerResponse>();

  const server: Server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://backend");
    if (req.method === "OPTIONS") {
      res.writeHead(204, CORS).end();
      return;
    }
    const body = await readBody(req);
    switch (url.pathname) {
      case "/echo":
        res.writeHead(Number(url.searchParams.get("status") ?? 200), {
          ...CORS,
          "content-type": "application/json",
          "X-Test-Answer": "Yes",
        });
        res.end(JSON.stringify({ method: req.method, headers: req.headers, body: body.toString("utf8") }));
        return;
      case "/hang":
        hanging.add(res);
        res.on("close", () => hanging.delete(res));
        return;
      case "/upload":
        uploads.push({ headers: req.headers, bytes: body });
        res.writeHead(Number(url.searchParams.get("status") ?? 200), CORS).end();
        return;
      case "/file":
        res.writeHead(200, { ...CORS, "content-type": "application/octet-stream" });
        res.end(Buffer.from([0, 1, 2, 253, 254, 255]));
        return;
      default:
        res.writeHead(404, { ...CORS, "content-type": "text/html" }).end("<h1>Not Found</h1>");
    }
  });

  const sockets = new WebSocketServer({ noServer: true });
  server.on("upgrade", (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const path = new URL(req.url ?? "/", "http://backend").pathname;
    if (path === "/ws/refuse") {
      socket.end("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    sockets.handleUpgrade(req, socket, head, (ws) => {
      if (path === "/ws/broken") {
        // Opcode 0x3 is reserved: the browser must fail the connection.
        setTimeout(() => socket.write(Buffer.from([0x83, 0x00])), 50);
        return;
      }
      ws.send("hello");
      ws.on("message", (data) => {
        const text = data.toString();
        if (text === "close please") ws.close(4401, "bye");
        else ws.send(`echo ${text}`);
      });
    });
  });

  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    uploads,
    close: async () => {
      for (const res of hanging) res.destroy();
      for (const client of sockets.clients) client.terminate();
      sockets.close();
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** A loopback port that nothing listens on. */
export async function closedPort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address() as AddressInfo;
  await new Promise<void>((resolve) => probe.close(() => resolve()));
  return port;
}
