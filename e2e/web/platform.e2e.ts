import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { closedPort, startBackend, type Backend } from "./support/backend";
import { launchChromium, type Chromium } from "./support/chromium";
import { startHarness, type HarnessServer } from "./support/harness-server";
import "./support/page-window";

let backend: Backend;
let harness: HarnessServer;
let chromium: Chromium;

beforeAll(async () => {
  backend = await startBackend();
  harness = await startHarness();
  chromium = await launchChromium();
});

afterAll(async () => {
  await chromium?.close();
  await harness?.close();
  await backend?.close();
});

async function open(path = "/"): Promise<Page> {
  const page = await chromium.context.newPage();
  await page.goto(harness.origin + path);
  await page.waitForFunction(() => window.harnessReady === true);
  return page;
}

/** Runs `body` in the page; a rejection comes back as its name and message. */
type Outcome<T> = { ok: true; value: T } | { ok: false; name: string; message: string };

describe("browser http", () => {
  it("sends method, headers and body, and copies every answer header in lower case", async () => {
    const page = await open();
    const response = await page.evaluate(
      (origin) =>
        window.web.http({
          method: "POST",
          url: `${origin}/echo?status=201`,
          headers: { "Content-Type": "application/json", "X-Vexo-Client": "0.3.0" },
          body: '{"a":1}',
          timeoutMs: 5000,
        }),
      backend.origin,
    );
    expect(response.status).toBe(201);
    expect(response.headers["x-test-answer"]).toBe("Yes");
    expect(response.headers["content-type"]).toBe("application/json");
    const echoed = JSON.parse(response.body) as { method: string; headers: Record<string, string>; body: string };
    expect(echoed.method).toBe("POST");
    expect(echoed.headers["x-vexo-client"]).toBe("0.3.0");
    expect(echoed.body).toBe('{"a":1}');
    await page.close();
  });

  it.each([
    { name: "an answer that never comes, once the time-out passes", path: "/hang", timeoutMs: 300, error: "AbortError" },
    { name: "a server that is not there", path: null, timeoutMs: 5000, error: "TypeError" },
  ])("rejects with the browser's error for $name", async ({ path, timeoutMs, error }) => {
    const page = await open();
    const url = path ? backend.origin + path : `http://127.0.0.1:${await closedPort()}/`;
    const outcome = await page.evaluate(
      async ({ url, timeoutMs }): Promise<Outcome<number>> => {
        try {
          const response = await window.web.http({ method: "GET", url, timeoutMs });
          return { ok: true, value: response.status };
        } catch (e) {
          return { ok: false, name: (e as Error).name, message: (e as Error).message };
        }
      },
      { url, timeoutMs },
    );
    expect(outcome).toMatchObject({ ok: false, name: error });
    await page.close();
  });
});

describe("browser upload and download", () => {
  it("PUTs the bytes with every presigned header and reports progress", async () => {
    const page = await open();
    const before = backend.uploads.length;
    const progress = await page.evaluate(async (origin) => {
      const seen: number[] = [];
      const bytes = new Uint8Array(256 * 1024).map((_, i) => i & 0xff);
      await window.web.upload(
        `${origin}/upload`,
        bytes,
        { "Content-Type": "image/png", "x-amz-meta-owner": "u1" },
        (fraction: number) => seen.push(fraction),
      );
      return seen;
    }, backend.origin);
    const received = backend.uploads[before];
    expect(received?.headers["content-type"]).toBe("image/png");
    expect(received?.headers["x-amz-meta-owner"]).toBe("u1");
    expect(received?.bytes.length).toBe(256 * 1024);
    expect(received?.bytes[257]).toBe(1);
    expect(progress.at(-1)).toBe(1);
    expect(progress.every((f) => f >= 0 && f <= 1)).toBe(true);
    await page.close();
  });

  it.each([
    { name: "a refused upload", kind: "upload", path: "/upload?status=403", error: "upload failed: HTTP 403" },
    { name: "an upload to nowhere", kind: "upload", path: null, error: "upload failed" },
    { name: "a missing file", kind: "download", path: "/missing", error: "download failed: HTTP 404" },
  ])("rejects $name with its text", async ({ kind, path, error }) => {
    const page = await open();
    const url = path ? backend.origin + path : `http://127.0.0.1:${await closedPort()}/upload`;
    const message = await page.evaluate(
      async ({ kind, url }) => {
        try {
          if (kind === "upload") await window.web.upload(url, new Uint8Array([1, 2, 3]), {});
          else await window.web.download(url);
          return "resolved";
        } catch (e) {
          return (e as Error).message;
        }
      },
      { kind, url },
    );
    expect(message).toBe(error);
    await page.close();
  });

  it("downloads the body's bytes", async () => {
    const page = await open();
    const bytes = await page.evaluate(
      async (origin) => Array.from(await window.web.download(`${origin}/file`)),
      backend.origin,
    );
    expect(bytes).toEqual([0, 1, 2, 253, 254, 255]);
    await page.close();
  });
});

describe("browser sockets", () => {
  async function connect(page: Page, url: string): Promise<string> {
    return page.evaluate(async (url) => {
      const log = window.socketLog;
      try {
        const socket = await window.web.connectSocket(url, {
          onMessage: (data) => log.push(`message ${data}`),
          onClose: (code, reason) => log.push(`close ${code} ${reason}`),
          onError: (message) => log.push(`error ${message}`),
        });
        (window as unknown as { socket: typeof socket }).socket = socket;
        return "open";
      } catch (e) {
        return `rejected ${(e as Error).message}`;
      }
    }, url);
  }

  const log = (page: Page) => page.evaluate(() => window.socketLog);

  it("resolves at open, passes messages as text and reports the server's close", async () => {
    const page = await open();
    const ws = backend.origin.replace("http", "ws");
    expect(await connect(page, `${ws}/ws/echo`)).toBe("open");
    await page.evaluate(() => {
      const { socket } = window as unknown as { socket: { send(d: string): void } };
      socket.send("ping");
      socket.send("close please");
    });
    await page.waitForFunction(() => window.socketLog.some((line) => line.startsWith("close")));
    expect(await log(page)).toEqual(["message hello", "message echo ping", "close 4401 bye"]);
    await page.close();
  });

  it.each([
    { name: "a closed port", path: null },
    { name: "a refused handshake", path: "/ws/refuse" },
  ])("rejects for $name before open, and calls no handler", async ({ path }) => {
    const page = await open();
    const url = path ? backend.origin.replace("http", "ws") + path : `ws://127.0.0.1:${await closedPort()}/`;
    expect(await connect(page, url)).toBe("rejected websocket connection failed");
    await page.waitForTimeout(200);
    expect(await log(page)).toEqual([]);
    await page.close();
  });

  it("reports an error after open through onError, then the close", async () => {
    const page = await open();
    expect(await connect(page, `${backend.origin.replace("http", "ws")}/ws/broken`)).toBe("open");
    await page.waitForFunction(() => window.socketLog.some((line) => line.startsWith("close")));
    expect(await log(page)).toEqual(["error websocket error", "close 1006 "]);
    await page.close();
  });
});

describe("browser vault", () => {
  it("keeps a sealed value across a reload", async () => {
    const page = await open();
    await page.evaluate(() => window.web.secureStore.set("refresh_token", "kept-across-reload"));
    const stored = await page.evaluate(() => localStorage.getItem("vexo.vault.refresh_token"));
    expect(stored).toMatch(/^[A-Za-z0-9+/=]+\.[A-Za-z0-9+/=]+$/);
    expect(stored).not.toContain("kept");

    await page.reload();
    await page.waitForFunction(() => window.harnessReady === true);
    expect(await page.evaluate(() => window.web.secureStore.get("refresh_token"))).toBe("kept-across-reload");
    await page.close();
  });

  it("reads an entry as absent and removes it once IndexedDB was cleared, then works with a new key", async () => {
    const page = await open();
    await page.evaluate(() => window.web.secureStore.set("e2ee_sk", "old-secret"));
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.deleteDatabase("vexo-vault");
          request.onsuccess = () => resolve();
          request.onerror = () => reject(request.error);
          request.onblocked = () => reject(new Error("blocked"));
        }),
    );
    await page.reload();
    await page.waitForFunction(() => window.harnessReady === true);
    expect(await page.evaluate(() => window.web.secureStore.get("e2ee_sk"))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem("vexo.vault.e2ee_sk"))).toBeNull();
    await page.evaluate(() => window.web.secureStore.set("e2ee_sk", "new-secret"));
    await page.reload();
    await page.waitForFunction(() => window.harnessReady === true);
    expect(await page.evaluate(() => window.web.secureStore.get("e2ee_sk"))).toBe("new-secret");
    await page.close();
  });
});

describe("browser deep links", () => {
  it.each(["/c/daily-news", "/join/invite-token-1"])(
    "gives %s once and resets the address bar, so a reload gives nothing",
    async (path) => {
      const page = await open(path);
      const links = await page.evaluate(() => window.web.deepLinks.current());
      expect(links).toEqual([harness.origin + path]);
      expect(new URL(page.url()).pathname).toBe("/");
      await page.reload();
      await page.waitForFunction(() => window.harnessReady === true);
      expect(await page.evaluate(() => window.web.deepLinks.current())).toEqual([]);
      await page.close();
    },
  );

  it("leaves the sign-in callback in place", async () => {
    const page = await open("/auth/callback?ticket=abc");
    expect(await page.evaluate(() => window.web.deepLinks.current())).toEqual([
      `${harness.origin}/auth/callback?ticket=abc`,
    ]);
    expect(page.url()).toBe(`${harness.origin}/auth/callback?ticket=abc`);
    await page.close();
  });
});
