import type { Page } from "playwright-core";
import type { DevServer } from "../../../devserver/src/server";
import type { Chromium } from "../../web/support/chromium";
import "./conversation-window";

export interface OpenedPage {
  page: Page;
  errors: string[];
}

/**
 * A signed-in page of one user in its own browser profile. What an earlier page of the profile
 * left (its device keys, its session, its queue) is wiped first, so every user starts as a new
 * installation.
 */
export async function openConversationPage(browser: Chromium, origin: string, server: DevServer, userId: string): Promise<OpenedPage> {
  const { tokens } = server.control.signIn(userId);
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1000, height: 760 });
  await page.goto(origin);
  await page.waitForFunction(() => window.conversationReady === true);
  await page.evaluate(async () => {
    localStorage.clear();
    for (const db of await indexedDB.databases()) {
      if (db.name) {
        await new Promise((done) => {
          const request = indexedDB.deleteDatabase(db.name!);
          request.onsuccess = request.onerror = request.onblocked = done;
        });
      }
    }
  });
  await page.reload();
  await page.waitForFunction(() => window.conversationReady === true);
  await page.evaluate((c) => window.conversationPage.start(c), { apiUrl: server.url, wsUrl: server.wsUrl, refreshToken: tokens.refreshToken });
  await page.locator('[data-testid="shell"]').waitFor();
  await page.waitForFunction(() => window.conversationPage.realtime() === "online");
  return { page, errors };
}

/** The message list of the open chat. */
export const log = (page: Page) => page.getByRole("log", { name: "Сообщения" });

export const row = (page: Page, messageId: string) => page.locator(`#msg-${messageId}`);

/** The list's scroll offset: 0 at the bottom, negative above it. */
export const scrollOffset = (page: Page) => log(page).evaluate((el) => el.scrollTop);

export async function scrollTo(page: Page, offset: number): Promise<void> {
  await log(page).evaluate((el, top) => {
    el.scrollTop = top;
    el.dispatchEvent(new Event("scroll"));
  }, offset);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** Where a row's top edge is in the window, or null when it is not drawn. */
export const rowTop = (page: Page, messageId: string) =>
  page.evaluate((id) => document.getElementById(`msg-${id}`)?.getBoundingClientRect().top ?? null, messageId);

export async function openChat(page: Page, doriId: string, newestId?: string): Promise<void> {
  await page.evaluate((id) => window.conversationPage.open(id), doriId);
  await log(page).waitFor();
  if (newestId) await row(page, newestId).waitFor();
}

/** A REST call to the server as one of its users; the answer's status and JSON body. */
export async function restAs(server: DevServer, userId: string, method: string, path: string, body?: unknown) {
  const token = server.control.signIn(userId).tokens.accessToken;
  const response = await fetch(server.url + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { "Content-Type": "application/json" } : {}) },
    ...(body ? { body: JSON.stringify(body) } : {}),
  });
  const text = await response.text();
  return { status: response.status, body: text ? (JSON.parse(text) as unknown) : undefined };
}
