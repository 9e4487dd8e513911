import { createReadStream } from "node:fs";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const galleryRoot = resolve(here, "../gallery");
const appConfig = resolve(here, "../../../app/vite.config.ts");

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

export interface GalleryServer {
  url: string;
  close: () => Promise<void>;
}

/** Builds the gallery (or another test page beside it) with the page's own Vite configuration
 * (plugins, aliases, the style sheet pipeline) and serves the result on loopback. */
export async function startGallery(root: string = galleryRoot): Promise<GalleryServer> {
  const outDir = await mkdtemp(join(tmpdir(), "vexo-kit-gallery-"));
  // The test runner's NODE_ENV would otherwise give the gallery React's development build.
  const testEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    configFile: appConfig,
    root,
    logLevel: "warn",
    cacheDir: join(outDir, ".vite-cache"),
    mode: "production",
    build: { outDir: join(outDir, "site"), emptyOutDir: true, sourcemap: false },
  }).finally(() => {
    if (testEnv === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = testEnv;
  });
  const site = join(outDir, "site");

  const server: Server = createServer((req, res) => {
    if (req.url === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    const file = join(site, path === "/" ? "index.html" : path);
    if (!file.startsWith(site)) {
      res.writeHead(403).end();
      return;
    }
    stat(file).then(
      (info) => {
        if (!info.isFile()) throw new Error("not a file");
        res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
        createReadStream(file).pipe(res);
      },
      () => res.writeHead(404).end(),
    );
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}/`,
    close: async () => {
      await new Promise<void>((done) => server.close(() => done()));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
