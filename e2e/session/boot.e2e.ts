import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { Relay } from "./support/relay";
import { serveBuild, type StaticBuild } from "./support/static-build";
import { storeSession } from "./support/store-session";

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
    await storeSession(page, tokens.refreshToken, apiUrl);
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
    await storeSession(page, tokens.refreshToken, apiUrl);
    await relay.stop();
    await page.reload();
    await page.getByText("Нет соединения с сервером").waitFor({ timeout: 30_000 });
    await relay.start();
    await page.getByText("Повторить").click();
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
    await page.close();
  });
});
