// The update strips and the forced-update overlay in the browser build, against the
// development server: what the server's configuration shows, the browser's own update action
// (a reload), and the closed announcement across reloads. Main states are kept as reference
// images; after a deliberate change of the design run once with VEXO_UPDATE_REFERENCE=1.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { expectReference } from "../kit/support/reference-image";
import { storeSession } from "../session/support/store-session";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { launchChromium, type Chromium } from "../web/support/chromium";

const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/updates");

let server: DevServer;
let build: StaticBuild;
let chromium: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  build = await serveBuild(server.url);
  chromium = await launchChromium({ viewport: { width: 1000, height: 640 }, reducedMotion: "reduce" });
});

afterAll(async () => {
  await chromium?.close();
  await build?.close();
  await server?.close();
});

afterEach(() => {
  server.control.setAppConfig({ minVersion: null, latestVersion: null, releaseNotes: null, announcement: null });
});

const matchesReference = (shot: Buffer, name: string) => expectReference(shot, referenceDir, name, artifactsDir);

async function signedInPage(phone: string): Promise<Page> {
  const me = server.control.seedUser({ phone, displayName: "Анна", username: `anna_${phone.slice(-4)}` });
  const { tokens } = server.control.signIn(me.id);
  const page = await chromium.context.newPage();
  await page.goto(build.origin + "/");
  await storeSession(page, tokens.refreshToken, server.url);
  await page.reload();
  await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
  return page;
}

describe("updates in the browser build", () => {
  it("blocks every view while this build is below the minimum, and updates by reloading", async () => {
    server.control.setAppConfig({ minVersion: "0.10.0", latestVersion: "0.10.2", releaseNotes: "Исправления\nНовые темы" });
    const page = await chromium.context.newPage();
    await page.goto(build.origin + "/");
    const overlay = page.getByRole("alertdialog");
    await overlay.getByText("Нужно обновить приложение").waitFor({ timeout: 15_000 });
    await overlay.getByText("Версия 0.3.0 больше не поддерживается. Установите 0.10.2, чтобы продолжить.").waitFor();
    // The check of the browser build offers the reload; the overlay's button carries it out.
    const button = overlay.getByRole("button", { name: "Обновить" });
    await button.waitFor();
    // The welcome screen behind shows through the overlay's glass: it must have finished coming in.
    await page.locator('[data-view-phase="shown"] [data-testid="auth-flow"]').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await matchesReference(await page.screenshot({ animations: "disabled", caret: "hide" }), "forced-update");

    await page.evaluate(() => ((window as unknown as { before: boolean }).before = true));
    await Promise.all([page.waitForEvent("load"), button.click()]);
    expect(await page.evaluate(() => (window as unknown as { before?: boolean }).before ?? false)).toBe(false);
    await overlay.getByText("Нужно обновить приложение").waitFor({ timeout: 15_000 });
    await page.close();
  });

  it("shows the announcement and the update strip above the frame; a closed announcement stays closed", async () => {
    const news = { id: "works-1", text: "Плановые работы в субботу с 02:00", level: "warning" as const, link: "https://vexo.test/news" };
    server.control.setAppConfig({ latestVersion: "0.4.0", announcement: news });
    const page = await signedInPage("+79120000201");
    const strip = page.getByRole("status").filter({ hasText: news.text });
    await strip.waitFor({ timeout: 15_000 });
    await strip.getByText("Подробнее").waitFor();
    await page.getByText("Доступна версия 0.4.0").waitFor({ timeout: 15_000 });
    await page.getByRole("button", { name: "Обновить страницу" }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await matchesReference(
      await page.screenshot({ animations: "disabled", caret: "hide", clip: { x: 0, y: 0, width: 1000, height: 90 } }),
      "update-strips",
    );

    await strip.getByRole("button", { name: "Скрыть объявление" }).click();
    await strip.waitFor({ state: "detached" });
    await page.reload();
    await page.getByText("Доступна версия 0.4.0").waitFor({ timeout: 15_000 });
    expect(await page.getByText(news.text).count()).toBe(0);

    // A new announcement, pushed over the socket, shows without a reload.
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
    server.control.setAppConfig({ announcement: { ...news, id: "works-2", text: "Работы перенесены на воскресенье", link: null } });
    const next = page.getByRole("status").filter({ hasText: "Работы перенесены на воскресенье" });
    await next.waitFor({ timeout: 15_000 });
    expect(await next.getByText("Подробнее").count()).toBe(0);
    await page.close();
  });
});
