import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import { API_URL_STAND_IN, pageBuild } from "./page-build";

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".map": "application/json",
};

export interface StaticBuild {
  origin: string;
  close(): Promise<void>;
}

/** Serves the page on loopback, talking to the server at `apiUrl`. */
export async function serveBuild(apiUrl: string): Promise<StaticBuild> {
  const outDir = await pageBuild();
  // The scripts name the server as the build's stand-in; each suite's page names its own.
  const pointed = (file: string, body: Buffer) => (extname(file) === ".js" ? Buffer.from(body.toString("utf8").replaceAll(API_URL_STAND_IN, apiUrl)) : body);
  const server: Server = createServer(async (req, res) => {
    const path = new URL(req.url ?? "/", "http://page").pathname;
    const file = normalize(join(outDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(outDir)) {
      res.writeHead(404).end();
      return;
    }
    // Like the host's asset table: a path without a file of its own (a sign-in callback, a
    // channel link) gets the page document; a missing asset stays missing.
    const page = extname(file) === "" ? join(outDir, "index.html") : null;
    for (const candidate of page ? [file, page] : [file]) {
      try {
        const body = pointed(candidate, await readFile(candidate));
        res.writeHead(200, { "content-type": TYPES[extname(candidate)] ?? "application/octet-stream" }).end(body);
        return;
      } catch {
        // The next candidate, if any.
      }
    }
    res.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", () => resolve()));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: async () => {
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
