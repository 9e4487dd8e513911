// Signing out in the browser build against the development server: the user's own sign-out from
// the account settings, a session ended from another device, and what one account leaves behind
// in the page for the next one that signs in there.
import type { Page, Request } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { bubble, composerField, fromMenu, openChat, seedPerson, type Person } from "../road/support/road";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { serveBuild, type StaticBuild } from "./support/static-build";

const REVOKED_NOTICE = "Сеанс завершён на другом устройстве. Войдите снова.";

let server: DevServer;
let build: StaticBuild;
let chromium: Chromium;
let serial = 0;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  server.control.setOtpDelivery({ sms: true, telegram: false, mode: "console" });
  const options = { viewport: { width: 1100, height: 760 }, deviceScaleFactor: 1, locale: "ru-RU", timezoneId: "UTC", reducedMotion: "reduce" as const };
  [build, chromium] = await Promise.all([serveBuild(server.url), launchChromium(options)]);
});

afterAll(async () => {
  await chromium?.close();
  await build?.close();
  expect(server?.control.serverBugs() ?? []).toEqual([]);
  await server?.close();
});

function person(name: string): Person {
  serial += 1;
  return seedPerson(server, `+7916100${String(serial).padStart(4, "0")}`, name, `${name.toLowerCase()}_out${serial}`);
}

/** Every request the page sends to the server, in the order sent, with its answer's status once known. */
function recordRequests(page: Page) {
  const sent: { request: Request; status?: number }[] = [];
  const api = new URL(server.url).origin;
  page.on("request", (request) => {
    if (request.url().startsWith(api) && request.method() !== "OPTIONS") sent.push({ request });
  });
  page.on("response", (response) => {
    const entry = sent.find((e) => e.request === response.request());
    if (entry) entry.status = response.status();
  });
  const sockets: string[] = [];
  page.on("websocket", (socket) => sockets.push(socket.url()));
  return { sent, sockets };
}

/** Signs in through the wizard the page shows, without loading it anew. */
async function signInHere(page: Page, who: Person): Promise<void> {
  await page.getByRole("button", { name: "Начать" }).click();
  await page.getByLabel("Номер телефона").fill(who.phone.slice(2));
  await page.getByRole("button", { name: "Получить код" }).click();
  const field = page.getByLabel("Код подтверждения");
  await field.waitFor({ timeout: 15_000 });
  await field.fill(server.control.pendingCode(who.phone)!);
  await page.locator('[data-testid="app-shell"][data-realtime="online"]').waitFor({ timeout: 20_000 });
}

async function signIn(page: Page, who: Person): Promise<void> {
  await page.goto(`${build.origin}/`);
  await signInHere(page, who);
}

async function signOutFromSettings(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Настройки" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Настройки" });
  await dialog.getByRole("button", { name: "Аккаунт" }).click();
  await dialog.getByRole("button", { name: "Выйти из аккаунта" }).click();
  await page.locator('[data-testid="auth-flow"][data-step="welcome"]').waitFor({ timeout: 15_000 });
}

describe("signing out", () => {
  it("through the account settings shows no revocation notice and sends nothing the server refuses after the logout", async () => {
    const anna = person("Анна");
    const page = await chromium.context.newPage();
    await signIn(page, anna);
    const { sent, sockets } = recordRequests(page);
    const socketsBefore = sockets.length;

    await signOutFromSettings(page);
    // Settled: anything the sign-out set off has had its time to go out and be answered.
    await page.waitForTimeout(1500);
    expect(await page.getByText(REVOKED_NOTICE).count()).toBe(0);
    const logout = sent.findIndex((e) => e.request.method() === "POST" && e.request.url().endsWith("/v1/auth/logout"));
    expect(logout).toBeGreaterThanOrEqual(0);
    await expect.poll(() => sent[logout]!.status).toBe(204);
    const after = sent.slice(logout + 1);
    await expect.poll(() => after.every((e) => e.status !== undefined)).toBe(true);
    expect(after.filter((e) => e.status === 401).map((e) => `${e.request.method()} ${e.request.url()}`)).toEqual([]);
    expect(after.filter((e) => e.request.headers().authorization !== undefined).map((e) => e.request.url())).toEqual([]);
    expect(sockets.length).toBe(socketsBefore);
    await page.close();
  });

  it("ended from another device shows the notice", async () => {
    const boris = person("Борис");
    const page = await chromium.context.newPage();
    await signIn(page, boris);
    // Another device of Boris's ends this page's session, as "Завершить" in its device list does.
    const other = server.control.signIn(boris.id, { deviceId: "boris-phone" });
    const list = await fetch(`${server.url}/v1/auth/sessions`, { headers: { Authorization: `Bearer ${other.tokens.accessToken}` } });
    const { sessions } = (await list.json()) as { sessions: { id: string; current: boolean }[] };
    const here = sessions.filter((s) => !s.current);
    expect(here).toHaveLength(1);
    const ended = await fetch(`${server.url}/v1/auth/sessions/${here[0]!.id}`, {
      method: "DELETE",
      headers: { Authorization: `Bearer ${other.tokens.accessToken}` },
    });
    expect(ended.status).toBe(204);
    await page.locator('[data-testid="auth-flow"][data-step="welcome"]').waitFor({ timeout: 15_000 });
    await page.getByText(REVOKED_NOTICE).waitFor();
    await page.close();
  });

  it("leaves the next account in the page neither the last one's unsent text nor the edit it left open", async () => {
    const vera = person("Вера");
    const gleb = person("Глеб");
    const group = server.control.seedChat({ type: "group", ownerId: vera.id, memberIds: [gleb.id], title: "Общая" }).id;
    const original = server.control.seedMessage({ doriId: group, senderId: vera.id, body: "как было" }).id;
    const page = await chromium.context.newPage();

    // Vera opens an edit of her message, changes the text and signs out without saving. The page
    // is loaded once: every later account signs in on the wizard the sign-out brings back.
    await signIn(page, vera);
    await openChat(page, "Общая");
    await fromMenu(page, bubble(page, "как было"), { role: "menuitem", name: "Изменить" });
    await composerField(page).fill("не сохранённая правка");
    await signOutFromSettings(page);

    // Gleb signs in in the same page and opens the same chat: an empty field, no edit.
    await signInHere(page, gleb);
    await openChat(page, "Общая");
    expect(await composerField(page).inputValue()).toBe("");
    expect(await page.getByText("Редактирование").count()).toBe(0);
    await composerField(page).fill("черновик Глеба");
    await signOutFromSettings(page);

    // Vera again: nothing of Gleb's, and an edit of her message starts from the message itself.
    await signInHere(page, vera);
    await openChat(page, "Общая");
    expect(await composerField(page).inputValue()).toBe("");
    await fromMenu(page, bubble(page, "как было"), { role: "menuitem", name: "Изменить" });
    expect(await composerField(page).inputValue()).toBe("как было");
    await composerField(page).press("Enter");
    await page.getByText("Редактирование").waitFor({ state: "detached" });
    expect(server.control.storedMessages(group).find((m) => m.id === original)?.body).toBe("как было");
    await page.close();
  });
});
