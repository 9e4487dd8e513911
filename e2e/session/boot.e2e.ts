import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { Relay } from "./support/relay";
import { serveBuild, type StaticBuild } from "./support/static-build";

let server: DevServer;
let relay: Relay;
let build: StaticBuild;
let chromium: Chromium;
let apiUrl: string;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  relay = new Relay(Number(new URL(server.url).port));
  await relay.start();
  apiUrl = `http://127.0.0.1:${relay.port}`;
  build = await serveBuild(apiUrl);
  chromium = await launchChromium();
});

afterAll(async () => {
  await chromium?.close();
  await build?.close();
  await relay?.stop();
  await server?.close();
});

/**
 * Stores a refresh token the way the browser vault does (AES-GCM under a key kept in IndexedDB,
 * the entry's name as additional data), with the record of the server it belongs to.
 */
async function storeSession(page: Page, refreshToken: string): Promise<void> {
  // The first load must have finished with its own vault first: an entry sealed under another
  // key is dropped by the vault the moment it reads it.
  await page.locator('[data-testid="auth-flow"], [data-testid="app-shell"]').first().waitFor({ timeout: 15_000 });
  await page.evaluate(
    async ({ refreshToken, apiUrl }) => {
      const key = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open("vexo-vault", 1);
        open.onupgradeneeded = () => open.result.createObjectStore("keys");
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      await new Promise<void>((resolve, reject) => {
        const tx = db.transaction("keys", "readwrite");
        tx.objectStore("keys").put(key, "aes-gcm");
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      });
      db.close();
      const name = "refresh_token";
      const nonce = crypto.getRandomValues(new Uint8Array(12));
      const sealed = new Uint8Array(
        await crypto.subtle.encrypt(
          { name: "AES-GCM", iv: nonce, additionalData: new TextEncoder().encode(name) },
          key,
          new TextEncoder().encode(refreshToken),
        ),
      );
      const b64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
      localStorage.setItem(`vexo.vault.${name}`, `${b64(nonce)}.${b64(sealed)}`);
      localStorage.setItem("vexo.sessionServer", apiUrl);
    },
    { refreshToken, apiUrl },
  );
}

describe("a stored session in the browser build", () => {
  it("boots to ready, goes online, and recovers from the server going away without a reload", async () => {
    const me = server.control.seedUser({ phone: "+79120000101", displayName: "Анна", username: "anna_k" });
    const { tokens } = server.control.signIn(me.id);
    const page = await chromium.context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const warnings: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "warning") warnings.push(message.text());
    });

    await page.goto(build.origin + "/");
    await storeSession(page, tokens.refreshToken);
    await page.reload();

    const shell = page.locator('[data-testid="app-shell"]');
    await shell.waitFor({ timeout: 15_000 });
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
    // The encryption library arrives as its own chunk during the boot; the device identity it
    // made is in the vault.
    expect(warnings.filter((w) => w.includes("E2EE"))).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("vexo.vault.e2ee_sk") !== null)).toBe(true);
    const marker = await page.evaluate(() => ((window as unknown as { loaded: number }).loaded = Date.now()));

    await relay.stop();
    await page.locator('[data-realtime="offline"], [data-realtime="connecting"]').first().waitFor({ timeout: 15_000 });

    await relay.start();
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 30_000 });
    expect(await page.evaluate(() => (window as unknown as { loaded: number }).loaded)).toBe(marker);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("shows the offline screen when the server cannot be reached, and boots on retry", async () => {
    const me = server.control.seedUser({ phone: "+79120000102", displayName: "Борис", username: "boris_k" });
    const { tokens } = server.control.signIn(me.id);
    const page = await chromium.context.newPage();
    await page.goto(build.origin + "/");
    await storeSession(page, tokens.refreshToken);
    await relay.stop();
    await page.reload();
    await page.getByText("Нет соединения с сервером").waitFor({ timeout: 30_000 });
    await relay.start();
    await page.getByText("Повторить").click();
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
    await page.close();
  });
});
