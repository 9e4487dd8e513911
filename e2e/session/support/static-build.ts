import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const appDir = fileURLToPath(new URL("../../../app", import.meta.url));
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

/** Builds the page for `apiUrl` into a fresh folder and serves it on loopback. */
export async function serveBuild(apiUrl: string): Promise<StaticBuild> {
  const outDir = await mkdtemp(join(tmpdir(), "vexo-session-build-"));
  // Suites running side by side each build into a folder of their own, so Vite's guard against
  // two builds of one project has nothing to guard here.
  await promisify(execFile)("npx", ["vite", "build", "--outDir", outDir, "--logLevel", "error", "--bypass-lock"], {
    cwd: appDir,
    env: { ...process.env, VITE_VEXO_API_URL: apiUrl },
  });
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
        const body = await readFile(candidate);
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
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
