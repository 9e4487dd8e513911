// The settings dialog in Chromium against the development server, with the page's own services
// over the browser platform: profile limits and saving, appearance kept across a reload,
// two-step verification from the QR code to a backup code, signed-in devices, account deletion
// and the notification permission. The wide and the phone form are kept as reference images;
// after a deliberate change of the design run once with VEXO_UPDATE_REFERENCE=1.
import { readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import jsQR from "jsqr";
import type { Page } from "playwright-core";
import { PNG } from "pngjs";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WS_CLOSE } from "../../packages/shared/src";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { TestSocket } from "../../devserver/src/testing/harness";
import { launchChromium, type KitBrowser } from "../kit/support/browser";
import { expectReference } from "../kit/support/reference-image";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import type { SettingsPageConfig } from "./support/settings-window";
import { authenticatorCode } from "./support/totp";

const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/settings");

let server: DevServer;
let pages: HarnessServer;
let browser: KitBrowser;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  pages = await startHarness(join(here, "page"), "settings-page", { appConfig: true });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await server?.close();
});

const open: Page[] = [];
const pageErrors: string[] = [];
afterEach(async () => {
  for (const page of open.splice(0)) await page.close();
  expect(pageErrors.splice(0)).toEqual([]);
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;

async function rest(token: string, method: string, path: string): Promise<{ status: number; body: any }> {
  const response = await fetch(server.url + path, { method, headers: { Authorization: `Bearer ${token}` } });
  const text = await response.text();
  return { status: response.status, body: text === "" ? undefined : JSON.parse(text) };
}

/** Anna signed in on a fresh page with the dialog open on `section`. */
async function setUp(section?: string, viewport = { width: 1000, height: 760 }, before: (annaId: string) => void = () => {}) {
  serial += 1;
  const anna = server.control.seedUser({ phone: `+7912${String(7_100_000 + serial)}`, displayName: "Анна Смирнова", username: `anna_${serial}` });
  before(anna.id);
  const signedIn = server.control.signIn(anna.id, { deviceId: `anna-browser-${serial}`, deviceName: "Chromium", os: "web" });
  const config: SettingsPageConfig = {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    tokens: signedIn.tokens,
    me: anna,
    dbName: `vexo-settings-${serial}`,
    deviceId: `anna-browser-${serial}`,
  };
  const page = await browser.newPage({ ...viewport, reducedMotion: true });
  open.push(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const start = async () => {
    await page.waitForFunction(() => window.settingsReady === true);
    await page.evaluate((c) => window.settingsPage.start(c), config);
    await page.evaluate((s) => window.settingsPage.open(s as never), section);
    await page.getByRole("dialog", { name: "Настройки" }).waitFor();
  };
  await page.goto(pages.origin + "/");
  await start();
  return { page, anna, token: signedIn.tokens.accessToken, sessionId: signedIn.sessionId, start };
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor({ timeout: 10_000 });

describe("profile", () => {
  it("holds the fields to their limits, saves to the server and keeps the edits when it refuses", async () => {
    const taken = server.control.seedUser({ phone: "+79127099999", displayName: "Занято", username: "taken_name" });
    expect(taken.username).toBe("taken_name");
    const { page, token } = await setUp("profile");
    const name = page.getByLabel("Имя", { exact: true });
    const username = page.getByLabel("Имя пользователя");
    const bio = page.getByLabel("О себе");
    await name.fill("Анна".repeat(20));
    expect((await name.inputValue()).length).toBe(64);
    await username.pressSequentially("x".repeat(40));
    expect((await username.inputValue()).length).toBe(32);
    await bio.fill("");
    await bio.pressSequentially("б".repeat(170), { delay: 0 });
    expect((await bio.inputValue()).length).toBe(160);
    await page.getByText("160/160").waitFor();

    await name.fill("Анна К.");
    await username.fill("taken_name");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page, "Это имя пользователя уже занято");
    expect(await username.inputValue()).toBe("taken_name");
    expect((await rest(token, "GET", "/v1/me")).body.displayName).toBe("Анна Смирнова");

    await username.fill("anna_k_new");
    await bio.fill("  Пишу код  ");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page, "Профиль сохранён");
    expect((await rest(token, "GET", "/v1/me")).body).toMatchObject({ displayName: "Анна К.", username: "anna_k_new", bio: "Пишу код" });
  });
});

describe("appearance", () => {
  it("applies the theme, accent and text size at once and keeps them after a reload", async () => {
    const { page, start } = await setUp("appearance");
    const root = () => page.evaluate(() => ({ ...document.documentElement.dataset }));
    await page.emulateMedia({ colorScheme: "dark", reducedMotion: "reduce" });
    await expect.poll(async () => (await root()).theme).toBe("dark");
    await page.getByRole("radio", { name: "Светлая" }).click();
    await expect.poll(async () => (await root()).theme).toBe("light");
    await page.getByRole("radio", { name: "Тёмная" }).click();
    await page.getByRole("radio", { name: "Зелёный" }).click();
    await page.getByRole("radiogroup", { name: "Размер текста" }).getByRole("radio", { name: "Крупный" }).click();
    await expect.poll(root).toMatchObject({ theme: "dark", accent: "green", font: "lg" });
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--message-font").trim())).toBe("17px");

    await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
    await page.reload();
    await start();
    await expect.poll(root).toMatchObject({ theme: "dark", accent: "green", font: "lg" });
    expect(await page.evaluate(() => window.settingsPage.settings())).toMatchObject({ theme: "dark", accent: "green", fontSize: "lg" });
    expect(await page.getByRole("radio", { name: "Тёмная" }).getAttribute("aria-checked")).toBe("true");

    await page.getByRole("radio", { name: "Фиолетовый" }).click();
    await page.getByRole("radiogroup", { name: "Размер текста" }).getByRole("radio", { name: "Обычный" }).click();
    await page.getByRole("radio", { name: "Системная" }).click();
    await expect.poll(root).toEqual({ theme: "light" });
  });
});

describe("two-step verification", () => {
  it("sets up from the QR code's secret, shows and saves the backup codes, and turns off with one of them", async () => {
    const { page, token } = await setUp("security");
    const section = page.getByRole("region", { name: "Безопасность" });
    await section.getByText("Двухэтапная проверка выключена").waitFor();
    await section.getByRole("button", { name: "Включить" }).click();

    // What an authenticator reads from the picture: the otpauth link and its secret.
    const qr = section.getByRole("img", { name: "QR-код для приложения-аутентификатора" });
    const src = (await qr.getAttribute("src"))!;
    expect(src.startsWith("data:image/png;base64,")).toBe(true);
    const image = PNG.sync.read(Buffer.from(src.slice(src.indexOf(",") + 1), "base64"));
    expect([image.width, image.height]).toEqual([220, 220]);
    const link = new URL(jsQR(new Uint8ClampedArray(image.data), image.width, image.height)!.data);
    expect([link.protocol, link.searchParams.get("issuer")]).toEqual(["otpauth:", "vexo chat"]);
    const secret = link.searchParams.get("secret")!;
    const shown = await section.getByRole("button", { name: /^[A-Z2-7]{4}( [A-Z2-7]{1,4})+$/ }).textContent();
    expect(shown!.replaceAll(" ", "")).toBe(secret);

    const field = section.getByLabel("Код из приложения");
    const code = authenticatorCode(secret);
    await field.fill(`${code.slice(0, 3)} ${code.slice(3)}`);
    expect(await field.inputValue()).toBe(code);
    await section.getByRole("button", { name: "Включить" }).click();
    const codesPanel = section.getByTestId("backup-codes");
    await section.getByText("Двухэтапная проверка включена").waitFor();
    const codes = (await codesPanel.getByRole("listitem").allTextContents()).map((c) => c.trim());
    expect(codes).toHaveLength(10);
    await section.getByText("Резервных кодов осталось: 10").waitFor();
    expect((await rest(token, "GET", "/v1/me")).body.twoFactorEnabled).toBe(true);

    const [download] = await Promise.all([page.waitForEvent("download"), codesPanel.getByRole("button", { name: "Скачать .txt" }).click()]);
    expect(download.suggestedFilename()).toBe("vexo-chat-backup-codes.txt");
    expect(await readFile((await download.path())!, "utf8")).toBe(codes.join("\n"));

    await section.getByRole("button", { name: "Отключить" }).click();
    const backup = section.getByLabel("Код из приложения или резервный код");
    await backup.fill("12345");
    expect(await section.getByRole("button", { name: "Отключить" }).isDisabled()).toBe(true);
    await backup.fill("ZZZZ-ZZZZ");
    await section.getByRole("button", { name: "Отключить" }).click();
    await section.getByText("Неверный код").waitFor();
    expect(await backup.inputValue()).toBe("ZZZZ-ZZZZ");
    await backup.fill(` ${codes[4]} `);
    await section.getByRole("button", { name: "Отключить" }).click();
    await toast(page, "Двухэтапная проверка отключена");
    await section.getByText("Двухэтапная проверка выключена").waitFor();
    expect(await section.getByTestId("backup-codes").count()).toBe(0);
    expect((await rest(token, "GET", "/v1/me/2fa")).body).toEqual({ enabled: false, backupCodesLeft: 0 });
  });
});

describe("devices", () => {
  it("marks this device and ends another session, whose socket closes as revoked", async () => {
    let other: { tokens: { accessToken: string } } | undefined;
    const { page } = await setUp("devices", undefined, (annaId) => {
      other = server.control.signIn(annaId, { deviceId: "anna-phone-0001", deviceName: "Pixel 8", os: "Android", appVersion: "0.2.9" });
    });
    const socket = await TestSocket.signedIn(server.wsUrl, other!.tokens.accessToken);
    const rows = page.getByRole("list", { name: "Сеансы" }).getByRole("listitem");
    await rows.nth(1).waitFor();
    const current = rows.filter({ hasText: "· это устройство" });
    expect(await current.count()).toBe(1);
    expect(await current.textContent()).toContain("Chromium");
    expect(await current.getByRole("button", { name: "Завершить" }).count()).toBe(0);
    const phone = rows.filter({ hasText: "Pixel 8" });
    expect(await phone.textContent()).toContain("vexo chat 0.2.9 · 127.0.0.1 · активен");
    await page.getByRole("button", { name: "Завершить все другие сеансы" }).waitFor();
    await phone.getByRole("button", { name: "Завершить" }).click();
    expect((await socket.closed).code).toBe(WS_CLOSE.sessionRevoked);
    await phone.waitFor({ state: "detached" });
    expect(await page.getByRole("button", { name: "Завершить все другие сеансы" }).count()).toBe(0);
  });
});

describe("account", () => {
  it("deletes the account only after the word is typed, then signs out", async () => {
    const { page, token } = await setUp("account");
    await page.getByRole("button", { name: "Удалить", exact: true }).click();
    const forever = page.getByRole("button", { name: "Удалить навсегда" });
    await page.getByLabel("Подтверждение удаления").fill("удалить?");
    expect(await forever.isDisabled()).toBe(true);
    await page.getByLabel("Подтверждение удаления").fill(" удалить ");
    await forever.click();
    await page.locator('[data-testid="session"][data-status="signedOut"]').waitFor({ state: "attached", timeout: 10_000 });
    expect((await rest(token, "GET", "/v1/me")).body.error.code).toBe("session_revoked");
  });
});

describe("notifications", () => {
  it("keeps the switch off when the permission is refused and turns it on when it is granted", async () => {
    const { page } = await setUp("notifications");
    const cdp = await page.context().newCDPSession(page);
    const setPermission = (setting: "denied" | "granted") =>
      cdp.send("Browser.setPermission", { permission: { name: "notifications" }, setting, origin: pages.origin });
    const sw = page.getByRole("switch", { name: "Показывать уведомления" });
    // Switched on by default; off asks nothing.
    await sw.click();
    expect(await sw.getAttribute("aria-checked")).toBe("false");

    await setPermission("denied");
    await sw.click();
    await toast(page, "Разрешите уведомления в настройках системы");
    expect(await sw.getAttribute("aria-checked")).toBe("false");
    expect((await page.evaluate(() => window.settingsPage.settings())).notifications).toBe(false);

    await setPermission("granted");
    await sw.click();
    await page.getByRole("switch", { name: "Показывать уведомления", checked: true }).waitFor();
    expect((await page.evaluate(() => window.settingsPage.settings())).notifications).toBe(true);
  });
});

describe("reference images", () => {
  it.each([
    { name: "settings-wide", viewport: { width: 1000, height: 760 } },
    { name: "settings-phone", viewport: { width: 390, height: 780 } },
  ])("keeps the look of $name", async ({ name, viewport }) => {
    const { page } = await setUp(undefined, viewport);
    await page.evaluate(() => document.fonts.ready);
    // The avatar's colours follow the account's random id.
    const mask = [page.getByRole("button", { name: "Загрузить фото" }).locator("..")];
    await expectReference(await page.screenshot({ animations: "disabled", caret: "hide", mask }), referenceDir, name, artifactsDir);
  });
});
