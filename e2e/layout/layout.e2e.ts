import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { storeSession } from "../session/support/store-session";
import { launchChromium, type Chromium } from "../web/support/chromium";

// The application frame of the real page build in Chromium, signed in against the development
// server: the three size classes as the viewport changes, the panes and overlays, the phone
// layout's back action, the unread badge, the shortcuts and Escape. The screens that mount into
// the frame may still be stand-ins; the test reads them only through the names their screens
// give them (the chat's title, "Информация", "Закрыть", "Назад к чатам", "Настройки группы").

let server: DevServer;
let build: StaticBuild;
let chromium: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  build = await serveBuild(server.url);
  chromium = await launchChromium();
});

afterAll(async () => {
  await chromium?.close();
  await build?.close();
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
/** Анна with a group she owns and a direct chat, both with Борис. */
function people() {
  serial += 1;
  const phone = (n: number) => `+7912${String(5_100_000 + serial * 10 + n)}`;
  const anna = server.control.seedUser({ phone: phone(0), displayName: "Анна", username: `anna_l${serial}` });
  const boris = server.control.seedUser({ phone: phone(1), displayName: "Борис", username: `boris_l${serial}` });
  const group = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Команда" }).id;
  const direct = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id], isE2ee: false }).id;
  return { anna, boris, group, direct };
}

async function signedIn(userId: string, width: number, height = 800): Promise<Page> {
  const { tokens } = server.control.signIn(userId);
  const page = await chromium.context.newPage();
  open.push(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.goto(build.origin + "/");
  await storeSession(page, tokens.refreshToken, server.url);
  await page.reload();
  await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
  // The frame scales in as it enters; the panes have their own sizes once it stands still.
  await page.locator('[data-view-phase="shown"]').waitFor();
  return page;
}

const layout = (page: Page) => page.locator("[data-layout]").getAttribute("data-layout");
const pane = (page: Page, name: string) => page.locator(`[data-pane="${name}"]`);
const widthOf = async (page: Page, name: string) => (await pane(page, name).boundingBox())?.width;
const chatRow = (page: Page, title: string) =>
  page.getByRole("list", { name: "Список чатов" }).getByRole("button", { name: new RegExp(title) });
const conversation = (page: Page, title: string) => page.getByRole("region", { name: title });
/** Opens the group and its information panel. */
async function openWithInfo(page: Page, title = "Команда"): Promise<void> {
  await chatRow(page, title).click();
  await conversation(page, title).waitFor();
  await page.getByRole("button", { name: "Информация" }).click();
  await pane(page, "info").waitFor();
}
const historyState = (page: Page) => page.evaluate(() => (history.state as { zuroDere?: string } | null)?.zuroDere ?? null);

describe("the size classes", () => {
  it("follows the window from desktop to wide to phone, keeping the open chat and its panel", async () => {
    const { anna } = people();
    const page = await signedIn(anna.id, 1100);
    expect(await layout(page)).toBe("desktop");
    expect(await widthOf(page, "sidebar")).toBe(340);
    await page.getByText("Выберите чат").waitFor();

    await openWithInfo(page);
    expect(await pane(page, "info").getAttribute("data-form")).toBe("column");
    await expect.poll(() => widthOf(page, "info")).toBe(340);

    await page.setViewportSize({ width: 900, height: 800 });
    await expect.poll(() => layout(page)).toBe("wide");
    expect(await widthOf(page, "sidebar")).toBe(320);
    expect(await pane(page, "info").getAttribute("data-form")).toBe("sheet");
    expect(await widthOf(page, "info")).toBe(360);
    expect(await page.locator('[data-part="info-scrim"]').count()).toBe(1);
    await conversation(page, "Команда").waitFor();

    await page.setViewportSize({ width: 600, height: 800 });
    await expect.poll(() => layout(page)).toBe("compact");
    // The conversation covers the chats tab; the panel covers the conversation.
    expect(await page.locator("[data-tab]").getAttribute("data-tab")).toBe("chats");
    expect(await pane(page, "main").getAttribute("data-layer")).toBe("30");
    expect(await pane(page, "info").getAttribute("data-layer")).toBe("40");
    await expect.poll(async () => (await pane(page, "info").boundingBox())?.x).toBe(0);
    expect(await widthOf(page, "info")).toBe(600);

    await page.setViewportSize({ width: 1100, height: 800 });
    await expect.poll(() => layout(page)).toBe("desktop");
    await conversation(page, "Команда").waitFor();
    expect(await pane(page, "info").getAttribute("data-form")).toBe("column");
  });

  it.each([
    { width: 1023, size: "wide", list: 320, form: "sheet" },
    { width: 1024, size: "desktop", list: 340, form: "column" },
    { width: 640, size: "wide", list: 320, form: "sheet" },
    { width: 639, size: "compact", list: null, form: null },
  ])("at $width px: $size, the list $list px, the panel a $form", async ({ width, size, list, form }) => {
    const { anna } = people();
    const page = await signedIn(anna.id, width);
    expect(await layout(page)).toBe(size);
    if (list === null) {
      expect(await pane(page, "sidebar").count()).toBe(0);
      return;
    }
    expect(await widthOf(page, "sidebar")).toBe(list);
    await openWithInfo(page);
    expect(await pane(page, "info").getAttribute("data-form")).toBe(form);
  });

  it("closes the wide sheet from its scrim and from its own close action", async () => {
    const { anna } = people();
    const page = await signedIn(anna.id, 900);
    await openWithInfo(page);
    await page.mouse.click(100, 400);
    await pane(page, "info").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Информация" }).click();
    await pane(page, "info").getByRole("button", { name: "Закрыть" }).click();
    await pane(page, "info").waitFor({ state: "detached" });
    await conversation(page, "Команда").waitFor();
  });

  it("gives a collapsed chat list the rail's own width", async () => {
    const { anna } = people();
    const page = await signedIn(anna.id, 1100);
    await page.getByRole("button", { name: "Свернуть панель" }).click();
    await expect.poll(() => widthOf(page, "sidebar")).toBe(76);
    await page.getByRole("button", { name: "Развернуть панель" }).click();
    await expect.poll(() => widthOf(page, "sidebar")).toBe(340);
  });
});

describe("the phone layout", () => {
  it("goes back from the panel to the chat to the list, and leaves no entry behind", async () => {
    const { anna, group } = people();
    const page = await signedIn(anna.id, 600);
    const length = await page.evaluate(() => history.length);

    await openWithInfo(page);
    expect(await historyState(page)).toBe(group);

    await page.goBack();
    await pane(page, "info").waitFor({ state: "detached" });
    expect(await conversation(page, "Команда").isVisible()).toBe(true);
    expect(await historyState(page)).toBe(group);

    await page.goBack();
    await pane(page, "main").waitFor({ state: "detached" });
    expect(await historyState(page)).toBeNull();

    // Closed with its own button, the chat takes its entry with it: one back closes the next.
    await chatRow(page, "Команда").click();
    await page.getByRole("button", { name: "Назад к чатам" }).click();
    await pane(page, "main").waitFor({ state: "detached" });
    await expect.poll(() => historyState(page)).toBeNull();
    await chatRow(page, "Команда").click();
    await conversation(page, "Команда").waitFor();
    await page.goBack();
    await pane(page, "main").waitFor({ state: "detached" });
    expect(await page.evaluate(() => history.length)).toBe(length + 1);
    expect(await historyState(page)).toBeNull();
  });

  it("counts unread messages outside the archive on the chats tab", async () => {
    const { anna, boris, group, direct } = people();
    const archived = server.control.seedChat({ type: "group", ownerId: boris.id, memberIds: [anna.id], title: "Старое" }).id;
    for (const [doriId, count] of [[group, 1], [direct, 2], [archived, 5]] as const)
      for (let i = 0; i < count; i++) server.control.seedMessage({ doriId, senderId: boris.id, body: `№${i}` });
    const annaToken = server.control.signIn(anna.id).tokens.accessToken;
    const archive = await fetch(`${server.url}/v1/chats/${archived}/me`, {
      method: "PATCH",
      headers: { Authorization: `Bearer ${annaToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({ archived: true }),
    });
    expect(archive.status).toBe(200);

    const page = await signedIn(anna.id, 600);
    const chatsTab = page.getByRole("navigation", { name: "Навигация" }).getByRole("button", { name: /Чаты/ });
    await expect.poll(() => chatsTab.textContent()).toBe("3Чаты");
    expect(await chatsTab.getAttribute("aria-current")).toBe("page");

    // Read on another device: the receipts zero the counts and the badge goes.
    const latest = async (doriId: string) => {
      const answer = await fetch(`${server.url}/v1/chats/${doriId}/messages?limit=1`, { headers: { Authorization: `Bearer ${annaToken}` } });
      return ((await answer.json()) as { items: { id: string }[] }).items[0]!.id;
    };
    for (const doriId of [group, direct]) {
      const read = await fetch(`${server.url}/v1/chats/${doriId}/read`, {
        method: "POST",
        headers: { Authorization: `Bearer ${annaToken}`, "Content-Type": "application/json" },
        body: JSON.stringify({ messageId: await latest(doriId) }),
      });
      expect(read.status).toBe(200);
    }
    await expect.poll(() => chatsTab.textContent()).toBe("Чаты");
  });

  it("opens a direct chat picked on the contacts tab, and shows why when that fails", async () => {
    const { anna } = people();
    server.control.seedUser({ phone: `+7912${String(5_900_000 + serial)}`, displayName: "Карла", username: `carla_l${serial}` });
    const page = await signedIn(anna.id, 600);
    const nav = page.getByRole("navigation", { name: "Навигация" });
    await nav.getByRole("button", { name: "Контакты" }).click();
    await page.getByRole("textbox", { name: "Поиск людей" }).fill(`carla_l${serial}`);

    server.control.failNext("chats.create", { kind: "status", status: 403, code: "forbidden", message: "no" });
    await page.getByRole("button", { name: /Карла/ }).click();
    await page.getByText("Недостаточно прав").waitFor();
    expect(await pane(page, "main").count()).toBe(0);

    await page.getByRole("button", { name: /Карла/ }).click();
    await conversation(page, "Карла").waitFor();
    expect(await nav.getByRole("button", { name: /Чаты/ }).getAttribute("aria-current")).toBe("page");
    await page.getByRole("button", { name: "Назад к чатам" }).click();
    await chatRow(page, "Карла").waitFor();
  });
});

describe("shortcuts and Escape", () => {
  it("opens settings and a new chat with Ctrl, and Escape closes only what is on top", async () => {
    const { anna } = people();
    const page = await signedIn(anna.id, 1100);
    await openWithInfo(page);
    const dialog = page.getByRole("dialog");
    // A dialog takes Escape once it has moved the focus inside, a moment after it is drawn.
    const focusedIn = () => expect.poll(() => dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);

    await page.keyboard.press("Control+Comma");
    await dialog.getByRole("heading", { name: "Настройки" }).waitFor();
    const sections = dialog.getByRole("navigation", { name: "Разделы настроек" });
    expect(await sections.getByRole("button", { name: "Профиль" }).getAttribute("aria-current")).toBe("page");
    await focusedIn();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await pane(page, "info").isVisible()).toBe(true);

    // Even with a chat open and focus in the page, Ctrl+N asks for a direct chat.
    await page.keyboard.press("Control+KeyN");
    await dialog.getByRole("heading", { name: "Новый чат" }).waitFor();
    expect(await dialog.locator("[data-mode]").getAttribute("data-mode")).toBe("direct");
    await focusedIn();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await pane(page, "info").isVisible()).toBe(true);

    // A dialog the panel opened over itself closes alone.
    await pane(page, "info").getByRole("button", { name: "Настройки группы" }).click();
    await dialog.getByRole("heading", { name: "Настройки группы" }).waitFor();
    await focusedIn();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await pane(page, "info").isVisible()).toBe(true);

    await page.keyboard.press("Escape");
    await pane(page, "info").waitFor({ state: "detached" });
    await conversation(page, "Команда").waitFor();
  });
});

describe("the server-address button on the offline splash", () => {
  it("shows the custom server, refuses other schemes, and stores only the origin before reloading", async () => {
    const { anna } = people();
    const { tokens } = server.control.signIn(anna.id);
    const page = await chromium.context.newPage();
    open.push(page);
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(build.origin + "/");
    // A stored session for a server nobody listens on: the boot cannot reach it.
    const unreachable = "http://127.0.0.1:9";
    await storeSession(page, tokens.refreshToken, unreachable);
    await page.evaluate((address) => {
      localStorage.setItem("vexo.apiUrl", address);
      localStorage.setItem("vexo.apiUrl.lanKept", "1");
    }, unreachable);
    await page.reload();
    await page.getByText("Нет соединения с сервером").waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "Вернуть сервер по умолчанию" }).waitFor();

    await page.getByRole("button", { name: "Сервер: 127.0.0.1:9" }).click();
    const dialog = page.getByRole("dialog", { name: "Адрес сервера" });
    const field = dialog.getByRole("textbox", { name: "URL API" });
    expect(await field.inputValue()).toBe(unreachable);
    await dialog.getByRole("button", { name: "По умолчанию" }).waitFor();

    await field.fill("ftp://chat.example.org");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await dialog.getByText("Укажите адрес вида https://chat.example.com").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("vexo.apiUrl"))).toBe(unreachable);

    const marker = await page.evaluate(() => ((window as unknown as { loaded: number }).loaded = Date.now()));
    const port = new URL(server.url).port;
    await field.fill(`  http://LOCALHOST:${port}/v1/some/path/  `);
    await field.press("Enter");
    await page.waitForFunction((value) => (window as unknown as { loaded?: number }).loaded !== value, marker);
    expect(await page.evaluate(() => localStorage.getItem("vexo.apiUrl"))).toBe(`http://localhost:${port}`);
    // The old server's session was not carried over to the new one.
    await page.locator('[data-testid="auth-flow"]').waitFor();
  });
});
