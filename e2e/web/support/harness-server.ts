import type { AddressInfo } from "node:net";
import { fileURLToPath } from "node:url";
import { createServer, type ViteDevServer } from "vite";

const repo = fileURLToPath(new URL("../../..", import.meta.url));
const webPage = fileURLToPath(new URL("../page", import.meta.url));
const appSrc = fileURLToPath(new URL("../../../app/src", import.meta.url));
const appConfig = fileURLToPath(new URL("../../../app/vite.config.ts", import.meta.url));

export interface HarnessServer {
  origin: string;
  close: () => Promise<void>;
}

/**
 * Serves a small test page straight from app/src, on loopback: by default the one that puts the
 * browser platform on `window`. Each page keeps its own dependency cache. With `appConfig` the
 * page gets the app's own Vite configuration (React, the style sheet pipeline, build values); `define` sets build-time values.
 */
export async function startHarness(
  pageRoot = webPage,
  cacheName = "web-harness",
  options: { appConfig?: boolean; define?: Record<string, string> } = {},
): Promise<HarnessServer> {
  const server: ViteDevServer = await createServer({
    configFile: options.appConfig ? appConfig : false,
    root: pageRoot,
    logLevel: "error",
    appType: "spa",
    cacheDir: fileURLToPath(new URL(`../../node_modules/.vite-${cacheName}`, import.meta.url)),
    resolve: { alias: { "@": appSrc } },
    define: options.define ?? {},
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, fs: { allow: [repo] } },
  });
  await server.listen();
  const { port } = server.httpServer?.address() as AddressInfo;
  return { origin: `http://127.0.0.1:${port}`, close: () => server.close() };
}
