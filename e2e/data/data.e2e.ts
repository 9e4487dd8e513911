import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import "./support/data-window";

// The data hooks, the view store and the chat-settings action in Chromium, over the composition
// root booted against the development server: what a screen reads and what the server saw.

let server: DevServer;
let pages: HarnessServer;
let chromium: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  // The composition root announces the page's version with every request, as the build sets it.
  const { version } = JSON.parse(readFileSync(new URL("../../app/package.json", import.meta.url), "utf8")) as { version: string };
  pages = await startHarness(fileURLToPath(new URL("./page", import.meta.url)), "data-page", {
    define: { __VEXO_APP_VERSION__: JSON.stringify(version) },
  });
  // A zone with daylight saving, as the formatters' own suite uses.
  chromium = await launchChromium({ timezoneId: "Europe/Berlin", locale: "ru-RU" });
});

afterAll(async () => {
  await chromium?.close();
  await pages?.close();
  await server?.close();
});

const open: Page[] = [];
const pageErrors: string[] = [];
afterEach(async () => {
  for (const page of open.splice(0)) await page.close();
  expect(pageErrors.splice(0)).toEqual([]);
  server.control.clearSwitches();
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;
function people() {
  serial += 1;
  const anna = server.control.seedUser({ phone: `+7912${String(4_200_000 + serial * 2)}`, displayName: "Анна", username: `anna_${serial}` });
  const boris = server.control.seedUser({ phone: `+7912${String(4_200_001 + serial * 2)}`, displayName: "Борис", username: `boris_${serial}` });
  return { anna, boris };
}

async function rest(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(server.url + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, Accept: "application/json", ...(body ? { "Content-Type": "application/json" } : {}) },
    ...(body ? { body: JSON.stringify(body) } : {}),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : undefined };
}

async function openPage(userId: string): Promise<Page> {
  const { tokens } = server.control.signIn(userId);
  const page = await chromium.context.newPage();
  open.push(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(pages.origin + "/");
  await page.waitForFunction(() => window.dataReady === true);
  await page.evaluate((c) => window.dataPage.start(c), {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    refreshToken: tokens.refreshToken,
  });
  await page.locator('[data-testid="chats"]').waitFor();
  return page;
}

const row = (page: Page, doriId: string) => page.locator(`[data-chat-id="${doriId}"]`);

describe("the chat list in the browser", () => {
  it("shows a pin at once, and puts it back with the server's reason when the limit is reached", async () => {
    const { anna, boris } = people();
    const ids = Array.from({ length: 16 }, (_, i) =>
      server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: `Группа ${i}` }).id,
    );
    const token = server.control.signIn(anna.id).tokens.accessToken;
    for (const id of ids.slice(0, 15)) expect((await rest(token, "PATCH", `/v1/chats/${id}/me`, { pinned: true })).status).toBe(200);
    const page = await openPage(anna.id);
    const last = ids[15]!;
    await expect.poll(() => page.locator("[data-chat-id]").count()).toBe(16);
    expect(await row(page, last).getAttribute("data-pinned")).toBe("false");

    server.control.delay("chats.updateMine", 400);
    await row(page, last).locator('[data-action="pin"]').click();
    await expect.poll(() => row(page, last).getAttribute("data-pinned")).toBe("true");
    expect(await page.locator("[data-chat-id]").first().getAttribute("data-chat-id")).toBe(last);

    await expect.poll(() => row(page, last).getAttribute("data-pinned"), { timeout: 5000 }).toBe("false");
    await page.getByText("Можно закрепить не больше 15 чатов").waitFor();
    expect(await page.locator("[data-chat-id]").last().getAttribute("data-chat-id")).toBe(last);
    const served = await rest(token, "GET", "/v1/chats");
    expect(served.body.chats.find((c: { id: string }) => c.id === last).pinnedAt).toBeNull();
  });

  it("marks the open chat read as messages arrive, and counts them in a chat that is not open", async () => {
    const { anna, boris } = people();
    const openChat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Открытый" }).id;
    const otherChat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Другой" }).id;
    const page = await openPage(anna.id);
    await page.bringToFront();
    await row(page, openChat).locator('[data-action="open"]').click();
    await page.locator('[data-testid="history"]').waitFor();
    expect(await page.evaluate(() => window.dataPage.activeDoriId())).toBe(openChat);

    const borisToken = server.control.signIn(boris.id).tokens.accessToken;
    const inOpen = server.control.seedMessage({ doriId: openChat, senderId: boris.id, body: "в открытом" });
    const inOther = server.control.seedMessage({ doriId: otherChat, senderId: boris.id, body: "в другом" });
    await page.locator(`#msg-${inOpen.id}`).waitFor();
    await expect.poll(() => row(page, otherChat).locator('[data-part="unread"]').textContent()).toBe("1");
    expect(await row(page, openChat).locator('[data-part="unread"]').textContent()).toBe("0");

    // The read mark reaches the server and so the sender's receipts.
    await expect
      .poll(async () => {
        const receipts = await rest(borisToken, "GET", `/v1/chats/${openChat}/receipts`);
        return receipts.body.receipts.find((r: { userId: string }) => r.userId === anna.id).lastReadId;
      })
      .toBe(inOpen.id);
    const other = await rest(borisToken, "GET", `/v1/chats/${otherChat}/receipts`);
    expect(other.body.receipts.find((r: { userId: string }) => r.userId === anna.id).lastReadId).not.toBe(inOther.id);
  });

  it("reads a long history in pages of 50 and shows a peer's presence", async () => {
    const { anna, boris } = people();
    const direct = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id], isE2ee: false }).id;
    for (let i = 0; i < 60; i++) server.control.seedMessage({ doriId: direct, senderId: boris.id, body: `№${i}` });
    const page = await openPage(anna.id);
    await row(page, direct).locator('[data-action="open"]').click();
    await expect.poll(() => page.locator('[data-testid="history"] li').count()).toBe(50);
    expect(await page.locator('[data-testid="history"]').getAttribute("data-more")).toBe("true");
    await page.locator('[data-action="older"]').click();
    await expect.poll(() => page.locator('[data-testid="history"] li').count()).toBe(60);
    expect(await page.locator('[data-testid="history"]').getAttribute("data-more")).toBe("false");
    expect(await page.locator('[data-testid="history"] li').first().textContent()).toBe("№59");
    await expect.poll(() => page.locator(`[data-presence="${boris.id}"]`).textContent()).toMatch(/^был\(а\) /);
    expect(await row(page, direct).locator('[data-part="time"]').textContent()).toMatch(/^\d\d:\d\d$/);
  });
});

it("formats times in the browser's own zone and names, across a change of clocks", async () => {
  const page = await chromium.context.newPage();
  open.push(page);
  await page.goto(pages.origin + "/");
  await page.waitForFunction(() => window.dataReady === true);
  // Monday 1 April 2024 at noon in Berlin, the day after the 23-hour day.
  const times = await page.evaluate(
    ([list, now]) => window.dataPage.times(list, now),
    [["2024-04-01T06:15:00Z", "2024-03-31T10:00:00Z", "2024-03-30T11:00:00Z", "2024-01-15T10:00:00Z", "2023-12-31T10:00:00Z"], "2024-04-01T10:00:00Z"] as [string[], string],
  );
  expect(times).toEqual([
    ["08:15", "Сегодня", "был(а) сегодня в 08:15"],
    ["вс", "31 марта", "был(а) 31 марта"],
    ["сб", "30 марта", "был(а) 30 марта"],
    ["15 янв", "15 января", "был(а) 15 января"],
    ["31.12.23", "31 декабря 2023 г.", "был(а) 31 декабря"],
  ]);
});
