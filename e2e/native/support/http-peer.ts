// A loopback HTTP server for the native suites: a JSON answer, a byte answer and an upload
// target that records what it was sent.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface ReceivedUpload {
  method: string;
  contentType: string | undefined;
  bytes: number[];
}

export interface HttpPeer {
  /** http://127.0.0.1:<port><path> */
  url(path: string): string;
  uploads: ReceivedUpload[];
  close(): Promise<void>;
}

/** The bytes GET /bytes answers: every byte value once, so nothing is lost to a text decoding. */
export const peerBytes = Array.from({ length: 256 }, (_, i) => i);

/**
 * GET /json answers {"greeting":"привет"} with status 200 and a custom header; GET /missing
 * answers 404 with a JSON error; GET /bytes the bytes above; PUT or POST /upload records the
 * body and answers 201.
 */
export async function startHttpPeer(): Promise<HttpPeer> {
  const uploads: ReceivedUpload[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const path = req.url ?? "/";
      if (path === "/json") {
        res.writeHead(200, { "content-type": "application/json; charset=utf-8", "x-peer": "yes" });
        res.end(JSON.stringify({ greeting: "привет" }));
      } else if (path === "/bytes") {
        res.writeHead(200, { "content-type": "application/octet-stream" });
        res.end(Buffer.from(peerBytes));
      } else if (path === "/upload" && (req.method === "PUT" || req.method === "POST")) {
        uploads.push({
          method: req.method,
          contentType: req.headers["content-type"],
          bytes: [...Buffer.concat(chunks)],
        });
        res.writeHead(201).end();
      } else {
        res.writeHead(404, { "content-type": "application/json" });
        res.end(JSON.stringify({ error: { code: "not_found", message: "no such path" } }));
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
