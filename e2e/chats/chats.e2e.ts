import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import type { Me } from "../../packages/shared/src";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type KitBrowser } from "../kit/support/browser";
import { expectReference } from "../kit/support/reference-image";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import type { ChatsPageConfig } from "./support/chats-window";
import "./support/chats-window";

// The chat list, the new-chat dialog and the join preview in Chromium, over the composition root
// on the browser platform, against the development server: what the page shows and what the
// server was asked. The main states are kept as reference images (VEXO_UPDATE_REFERENCE=1
// writes them anew); those run against a server of their own whose clock and ids repeat.

const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/chats");

let server: DevServer;
let pages: HarnessServer;
let browser: KitBrowser;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  pages = await startHarness(join(here, "page"), "chats-page", { appConfig: true });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await server?.close();
});

const open: Page[] = [];
const sockets: WebSocket[] = [];
const pageErrors: string[] = [];
afterEach(async () => {
  for (const socket of sockets.splice(0)) socket.close();
  for (const page of open.splice(0)) await page.close();
  expect(pageErrors.splice(0)).toEqual([]);
  server.control.clearSwitches();
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;
function person(on: DevServer, displayName: string, name: string): Me {
  serial += 1;
  return on.control.seedUser({ phone: `+7913${String(3_000_000 + serial)}`, displayName, username: `${name}${serial}` });
}

async function rest<T = unknown>(on: DevServer, userId: string, method: string, path: string, body?: unknown): Promise<T> {
  const token = on.control.signIn(userId).tokens.accessToken;
  const response = await fetch(on.url + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body !== undefined ? { "Content-Type": "application/json" } : {}) },
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
  });
  if (response.status >= 400) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  const text = await response.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

interface Opened {
  page: Page;
  /** Paths and queries of the searches the page sent, in order. */
  searches: string[];
}

async function openPage(
  me: Me,
  options: { on?: DevServer; path?: string; width?: number; height?: number; fixedTime?: number } = {},
): Promise<Opened> {
  const on = options.on ?? server;
  const page = await browser.newPage({ width: options.width ?? 1100, height: options.height ?? 760, reducedMotion: true });
  open.push(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const searches: string[] = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.pathname === "/v1/search" || url.pathname === "/v1/channels/search") searches.push(url.pathname + url.search);
  });
  if (options.fixedTime !== undefined) await page.clock.setFixedTime(options.fixedTime);
  await page.goto(pages.origin + (options.path ?? "/"));
  await page.waitForFunction(() => window.chatsReady === true);
  const config: ChatsPageConfig = {
    apiUrl: on.url,
    wsUrl: on.wsUrl,
    tokens: on.control.signIn(me.id).tokens,
    me,
    dbName: `vexo-chats-${serial}-${open.length}`,
    deviceId: `device-${me.id}`,
  };
  await page.evaluate((c) => window.chatsPage.start(c), config);
  await page.waitForFunction(() => window.chatsPage.realtime() === "online");
  return { page, searches };
}

const list = (page: Page) => page.getByRole("list", { name: "Список чатов" });
const row = (page: Page, id: string) => page.locator(`button[data-chat-id="${id}"]`);
const rowIds = (page: Page) => list(page).locator("button[data-chat-id]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-chat-id")));
const search = (page: Page) => page.getByRole("textbox", { name: "Поиск по чатам" });

/** A second user's own socket, signed in as the page is, to act as that user live. */
async function socketOf(on: DevServer, userId: string): Promise<WebSocket> {
  const socket = new WebSocket(on.wsUrl);
  sockets.push(socket);
  await new Promise<void>((done, failed) => {
    socket.once("open", () => done());
    socket.once("error", failed);
  });
  socket.send(JSON.stringify({ type: "auth", accessToken: on.control.signIn(userId).tokens.accessToken }));
  await new Promise<void>((done) => {
    socket.on("message", (data) => {
      if ((JSON.parse(String(data)) as { type: string }).type === "auth.ok") done();
    });
  });
  return socket;
}

describe("the chat list", () => {
  it("finds a direct chat by the peer's user name after an at sign, not a group of that title, and sends both searches the text as typed", async () => {
    const anna = person(server, "Анна", "anna");
    const peer = person(server, "Фёдор", "fragment");
    const direct = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [peer.id] }).id;
    const group = server.control.seedChat({ type: "group", ownerId: anna.id, title: "frag" }).id;
    const { page, searches } = await openPage(anna);
    await expect.poll(() => rowIds(page)).toHaveLength(2);

    await search(page).fill("f");
    await page.waitForTimeout(800);
    expect(searches).toEqual([]);
    expect(await rowIds(page)).toHaveLength(2);

    await search(page).fill("@frag");
    await expect.poll(() => rowIds(page)).toEqual([direct]);
    await expect.poll(() => searches.length).toBe(2);
    await page.waitForTimeout(500);
    expect(searches.sort()).toEqual(["/v1/channels/search?q=%40frag", "/v1/search?q=%40frag"]);

    await search(page).fill("frag");
    await expect.poll(async () => (await rowIds(page)).sort()).toEqual([direct, group].sort());
  });

  it("lists an archived chat only under its own filter, and never in the rail", async () => {
    const anna = person(server, "Анна", "anna");
    const kept = server.control.seedChat({ type: "group", ownerId: anna.id, title: "Рабочая" }).id;
    const archived = server.control.seedChat({ type: "group", ownerId: anna.id, title: "Старая" }).id;
    await rest(server, anna.id, "PATCH", `/v1/chats/${archived}/me`, { archived: true });
    const { page } = await openPage(anna);
    await expect.poll(() => rowIds(page)).toEqual([kept]);
    for (const filter of ["Личные", "Группы", "Каналы"]) {
      await page.getByRole("radio", { name: filter }).click();
      expect(await rowIds(page)).toEqual(filter === "Группы" ? [kept] : []);
    }
    await page.getByRole("radio", { name: "Архив" }).click();
    await expect.poll(() => rowIds(page)).toEqual([archived]);
    await page.getByRole("button", { name: "Свернуть панель" }).click();
    await expect.poll(() => rowIds(page)).toEqual([kept]);
    await page.getByRole("button", { name: "Развернуть панель" }).click();
    await expect.poll(() => rowIds(page)).toEqual([archived]);
  });

  it("archives a chat from the menu a right click opens on its row, and the row fades out of the list", async () => {
    const anna = person(server, "Анна", "anna");
    const kept = server.control.seedChat({ type: "group", ownerId: anna.id, title: "Рабочая" }).id;
    const old = server.control.seedChat({ type: "group", ownerId: anna.id, title: "Старая" }).id;
    const { page } = await openPage(anna);
    await expect.poll(async () => (await rowIds(page)).sort()).toEqual([kept, old].sort());
    await row(page, old).click({ button: "right" });
    await page.getByRole("menuitem", { name: "В архив" }).click();
    await expect.poll(() => rowIds(page)).toEqual([kept]);
    await page.getByRole("radio", { name: "Архив" }).click();
    await expect.poll(() => rowIds(page)).toEqual([old]);
  });

  it("shows a pin and the dot for a pinned chat marked unread with nothing unread, and the badge alone for three unread", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const marked = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Помеченный" }).id;
    const busy = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Три новых" }).id;
    for (const body of ["раз", "два", "три"]) server.control.seedMessage({ doriId: busy, senderId: boris.id, body });
    for (const id of [marked, busy]) await rest(server, anna.id, "PATCH", `/v1/chats/${id}/me`, { pinned: true, markedUnread: true });
    const { page } = await openPage(anna);
    await row(page, marked).waitFor();
    expect(await row(page, marked).locator('[data-part="pin"]').count()).toBe(1);
    expect(await row(page, marked).getByRole("img", { name: "помечен как непрочитанный" }).count()).toBe(1);
    expect(await row(page, busy).locator('[data-part="pin"]').count()).toBe(0);
    expect(await row(page, busy).getByRole("img", { name: "помечен как непрочитанный" }).count()).toBe(0);
    expect(await row(page, busy).locator(".tabular-nums.rounded-full").textContent()).toBe("3");
    expect(await row(page, busy).locator('[data-part="preview"]').textContent()).toBe("три");
  });

  it("shows a second user typing and lets the mark expire", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Болтовня" }).id;
    server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "привет" });
    const { page } = await openPage(anna);
    const preview = row(page, chat).locator('[data-part="preview"]');
    await expect.poll(() => preview.textContent()).toBe("привет");
    const borisSocket = await socketOf(server, boris.id);
    borisSocket.send(JSON.stringify({ type: "typing", doriId: chat }));
    await expect.poll(() => preview.textContent()).toBe("печатает…");
    const shownAt = Date.now();
    await expect.poll(() => preview.textContent(), { timeout: 10_000 }).toBe("привет");
    // The mark lives 5 s and the frame sweeps every second.
    expect(Date.now() - shownAt).toBeGreaterThan(3500);
  });

  it("shows the connection banner while the socket is down, and hides it once back", async () => {
    const anna = person(server, "Анна", "anna");
    server.control.seedChat({ type: "group", ownerId: anna.id, title: "Любая" });
    const { page } = await openPage(anna);
    const banner = page.getByRole("status").filter({ hasText: /Подключение…|Нет соединения — сообщения уйдут позже/ });
    await banner.waitFor({ state: "detached" });
    server.control.failNext("ws:auth", { kind: "drop" }, 1000);
    server.control.dropSockets({ userId: anna.id });
    await banner.waitFor();
    await expect.poll(() => page.evaluate(() => window.chatsPage.realtime())).not.toBe("online");
    server.control.clearSwitches();
    await expect.poll(() => page.evaluate(() => window.chatsPage.realtime()), { timeout: 30_000 }).toBe("online");
    await banner.waitFor({ state: "detached" });
  });

  it("finds a message, marks the text in it, and jumps to it", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Планы" }).id;
    const said = server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "обсудим план встречи в пятницу" });
    const { page } = await openPage(anna);
    await search(page).fill("встреч");
    const hit = page.locator(`[data-hit="${said.id}"]`);
    await hit.waitFor();
    expect(await hit.locator("mark").textContent()).toBe("встреч");
    await hit.click();
    expect(await page.evaluate(() => window.chatsPage.ui().activeDoriId)).toBe(chat);
  });
});

describe("the new-chat dialog", () => {
  const dialog = (page: Page) => page.getByRole("dialog", { name: "Новый чат" });

  it("starts a direct chat, and the same one when asked again", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const { page } = await openPage(anna);
    const start = async () => {
      await page.getByRole("button", { name: "Новый чат" }).first().click();
      await dialog(page).getByRole("textbox", { name: "Поиск людей" }).fill(`@${boris.username}`);
      await dialog(page).getByRole("button", { name: new RegExp(`@${boris.username}$`) }).click();
      await dialog(page).waitFor({ state: "detached" });
      return page.locator('[data-testid="open-chat"]').getAttribute("data-chat-id");
    };
    const first = await start();
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    await row(page, first!).waitFor();
    expect(await row(page, first!).locator('[data-part="title"]').textContent()).toBe("Борис");
    expect(await start()).toBe(first);
    expect(await rowIds(page)).toEqual([first]);
  });

  it("creates a group with the chosen members", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const vera = person(server, "Вера", "vera");
    const { page } = await openPage(anna);
    await page.keyboard.press("Control+k");
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    await dialog(page).getByRole("radio", { name: "Группа" }).click();
    await dialog(page).getByRole("textbox", { name: "Название группы" }).fill("  Команда  ");
    for (const who of [vera, boris]) {
      await dialog(page).getByRole("textbox", { name: "Поиск людей" }).fill(`@${who.username}`);
      await dialog(page).getByRole("button", { name: new RegExp(`@${who.username}$`) }).click();
    }
    await dialog(page).getByRole("button", { name: "Создать группу · 3" }).click();
    await dialog(page).waitFor({ state: "detached" });
    const id = await page.locator('[data-testid="open-chat"]').getAttribute("data-chat-id");
    await row(page, id!).waitFor();
    expect(await row(page, id!).locator('[data-part="title"]').textContent()).toBe("Команда");
    const details = await rest<{ members: { user: { id: string }; role: string }[] }>(server, anna.id, "GET", `/v1/chats/${id}`);
    expect(details.members.map((m) => [m.user.id, m.role])).toEqual([
      [anna.id, "owner"],
      [vera.id, "member"],
      [boris.id, "member"],
    ]);
  });

  it("creates a public channel, and refuses a link name already taken inside the form", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const { page } = await openPage(anna);
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    await dialog(page).getByRole("radio", { name: "Канал" }).click();
    await dialog(page).getByRole("textbox", { name: "Название канала" }).fill("Новости");
    await dialog(page).getByRole("textbox", { name: "Ссылка" }).fill(boris.username!);
    await dialog(page).getByRole("button", { name: "Создать канал" }).click();
    await expect.poll(() => dialog(page).getByRole("alert").textContent()).toBe("Это имя пользователя уже занято");

    const link = `news_${serial}_room`;
    await dialog(page).getByRole("textbox", { name: "Ссылка" }).fill(link);
    await dialog(page).getByRole("button", { name: "Создать канал" }).click();
    await dialog(page).waitFor({ state: "detached" });
    await page.getByText("Канал создан").waitFor();
    const id = await page.locator('[data-testid="open-chat"]').getAttribute("data-chat-id");
    await row(page, id!).waitFor();
    const preview = await rest<{ isMember: boolean; username: string; isPublic: boolean }>(server, boris.id, "GET", `/v1/channels/by-username/${link}`);
    expect(preview).toMatchObject({ isMember: false, username: link, isPublic: true });
  });
});

describe("the join preview", () => {
  it("subscribes from the channel search, lists the channel at once, and offers to open it afterwards", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const link = `daily${serial}`;
    const channel = server.control.seedChat({ type: "channel", ownerId: boris.id, title: "Ежедневник", username: link, description: "Каждый день" }).id;
    server.control.seedMessage({ doriId: channel, senderId: boris.id, body: "первый пост" });
    const { page } = await openPage(anna);
    await search(page).fill(link);
    const found = page.getByRole("region", { name: "Публичные каналы" });
    await found.getByText("Ежедневник").click();
    const view = page.getByRole("region", { name: "Ежедневник" });
    await view.getByText("первый пост").waitFor();
    expect(await view.locator('[data-part="members"]').textContent()).toBe(`@${link} · 1 подписчик`);
    await view.getByRole("button", { name: "Подписаться" }).click();
    await page.getByText("Вы подписались на канал").waitFor();
    expect(await page.evaluate(() => window.chatsPage.ui())).toMatchObject({ activeDoriId: channel, preview: null });
    expect(await page.evaluate(() => window.chatsPage.listedWhenOpened())).toMatchObject({ [channel]: true });

    await page.evaluate((value) => window.chatsPage.openPreview({ kind: "username", value }), link);
    await view.getByRole("button", { name: "Открыть" }).waitFor();
    expect(await view.locator('[data-part="members"]').textContent()).toBe(`@${link} · 2 подписчика`);
  });

  it("opens an invitation the page was opened at once the account is ready, and joins the group", async () => {
    const anna = person(server, "Анна", "anna");
    const boris = person(server, "Борис", "boris");
    const group = server.control.seedChat({ type: "group", ownerId: boris.id, title: "Закрытый клуб" }).id;
    const { inviteLink } = await rest<{ inviteLink: string }>(server, boris.id, "GET", `/v1/chats/${group}`);
    const token = new URL(inviteLink).pathname.split("/").at(-1)!;
    const { page } = await openPage(anna, { path: `/join/${token}` });
    const view = page.getByRole("region", { name: "Закрытый клуб" });
    await view.getByRole("button", { name: "Вступить в группу" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/");
    expect(await view.locator('[data-part="members"]').textContent()).toBe("1 участник");
    await view.getByRole("button", { name: "Вступить в группу" }).click();
    await page.getByText("Вы вступили в группу").waitFor();
    expect(await page.evaluate(() => window.chatsPage.listedWhenOpened())).toMatchObject({ [group]: true });
  });

  it("says a dead link does not work, after one request", async () => {
    const anna = person(server, "Анна", "anna");
    const { page } = await openPage(anna);
    let asked = 0;
    page.on("request", (request) => {
      if (new URL(request.url()).pathname.startsWith("/v1/invites/")) asked += 1;
    });
    await page.evaluate(() => window.chatsPage.openPreview({ kind: "invite", value: "Dead-token-1" }));
    await page.getByText("Ссылка не работает").waitFor();
    await page.getByText("Не найдено").waitFor();
    await page.waitForTimeout(1500);
    expect(asked).toBe(1);
  });
});

describe("reference images", () => {
  // A server whose clock stands at one moment and whose ids repeat, so the images do too.
  const MOMENT = Date.parse("2024-05-01T09:30:00Z");
  let still: DevServer;
  beforeAll(async () => {
    still = await startDevServer({ port: 0, testMode: true, now: () => MOMENT, idSeed: 19 });
  });
  afterAll(async () => {
    await still?.close();
  });

  const shoot = async (page: Page, name: string) =>
    expectReference(await page.screenshot({ animations: "disabled", caret: "hide" }), referenceDir, name, artifactsDir);

  it("keeps the list, the search, the dialog's modes and the preview as they should look", async () => {
    const seed = (displayName: string, username: string, phone: string) =>
      still.control.seedUser({ phone, displayName, username });
    const anna = seed("Анна Смирнова", "anna_s", "+79130000001");
    const boris = seed("Борис Петров", "boris_p", "+79130000002");
    const vera = seed("Вера Ким", "vera_k", "+79130000003");
    const direct = still.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id], isE2ee: false }).id;
    const team = still.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id, vera.id], title: "Команда vexo" }).id;
    const news = still.control.seedChat({ type: "channel", ownerId: vera.id, title: "Новости vexo", username: "vexo_news", description: "Что нового\nи что будет" }).id;
    const quiet = still.control.seedChat({ type: "group", ownerId: vera.id, memberIds: [anna.id], title: "Флудилка" }).id;
    const asked = still.control.seedMessage({ doriId: direct, senderId: boris.id, body: "Созвонимся после обеда?" });
    still.control.seedMessage({ doriId: team, senderId: vera.id, body: "Макеты готовы" });
    still.control.seedMessage({ doriId: team, senderId: vera.id, body: "Посмотрите, пожалуйста" });
    still.control.seedMessage({ doriId: news, senderId: vera.id, body: "Вышла версия 0.3" });
    still.control.seedMessage({ doriId: quiet, senderId: vera.id, body: "Кто идёт на обед?" });
    // Read, then pinned and marked: the pin and the dot. Muted with one unread: a grey count.
    await rest(still, anna.id, "POST", `/v1/chats/${direct}/read`, { messageId: asked.id });
    await rest(still, anna.id, "PATCH", `/v1/chats/${direct}/me`, { pinned: true, markedUnread: true });
    await rest(still, anna.id, "PATCH", `/v1/chats/${quiet}/me`, { mutedUntil: "2099-01-01T00:00:00.000Z" });
    const { page } = await openPage(anna, { on: still, width: 1000, height: 640, fixedTime: MOMENT });
    await row(page, quiet).waitFor();
    await shoot(page, "chats-list");
    await page.getByRole("button", { name: "Свернуть панель" }).click();
    await page.locator("[data-rail]").waitFor();
    await shoot(page, "chats-rail");
    await page.getByRole("button", { name: "Развернуть панель" }).click();

    await search(page).fill("vexo");
    await page.getByRole("region", { name: "Публичные каналы" }).waitFor();
    await page.getByRole("region", { name: "Найденные сообщения" }).getByText("Ничего не найдено").waitFor();
    await shoot(page, "chats-search");

    await page.getByRole("region", { name: "Публичные каналы" }).getByText("Новости vexo").click();
    await page.getByRole("button", { name: "Подписаться" }).waitFor();
    await shoot(page, "chats-preview");

    await page.getByRole("button", { name: "Новый чат" }).first().click();
    const dialog = page.getByRole("dialog", { name: "Новый чат" });
    await dialog.getByRole("radio", { name: "Группа" }).click();
    await dialog.getByRole("textbox", { name: "Название группы" }).fill("Дизайн");
    await dialog.getByRole("textbox", { name: "Поиск людей" }).fill("@vera");
    await dialog.getByRole("button", { name: /@vera_k$/ }).click();
    await dialog.getByRole("button", { name: "Создать группу · 2" }).waitFor();
    await shoot(page, "chats-new-group");

    await dialog.getByRole("radio", { name: "Канал" }).click();
    await dialog.getByRole("textbox", { name: "Название канала" }).fill("Объявления");
    await dialog.getByRole("textbox", { name: "Ссылка" }).fill("ab__c");
    await dialog.getByRole("alert").waitFor();
    await shoot(page, "chats-new-channel");
  });
});
