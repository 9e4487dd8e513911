import { randomUUID } from "node:crypto";
import { PNG } from "pngjs";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { storeSession } from "../session/support/store-session";
import type { SeedChat } from "../../devserver/src/admin/control";
import type { Me } from "../../packages/shared/src";
import { launchChromium, type Chromium } from "../web/support/chromium";

// The chat information panel of the real page build in Chromium against the development
// server, with three users: what each role may do to whom, ownership changing hands, leaving,
// the links, the settings dialog's requests, the safety number both sides compute, and the
// media history's tabs and pages.

let server: DevServer;
let build: StaticBuild;
// One profile and one page per user for the whole file, so that three users are signed in at
// once, each with a device of their own; every case seeds its own chats and tells the pages.
const browsers: Chromium[] = [];
let users: Record<"anna" | "boris" | "vera", Me>;
let pages: Record<"anna" | "boris" | "vera", Page>;
const pageErrors: string[] = [];

async function signedIn(browser: Chromium, userId: string): Promise<Page> {
  const { tokens } = server.control.signIn(userId);
  const page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(build.origin + "/");
  await storeSession(page, tokens.refreshToken, server.url);
  await page.reload();
  await page.locator('[data-realtime="online"]').waitFor({ timeout: 30_000 });
  return page;
}

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  const options = { permissions: ["clipboard-read", "clipboard-write"], locale: "ru-RU" };
  const [built, ...launched] = await Promise.all([serveBuild(server.url), launchChromium(options), launchChromium(options), launchChromium(options)]);
  build = built;
  browsers.push(...launched);
  const user = (n: number, displayName: string, username: string) =>
    server.control.seedUser({ phone: `+7914${String(5_000_000 + n)}`, displayName, username });
  users = { anna: user(1, "Анна", "anna_info"), boris: user(2, "Борис", "boris_info"), vera: user(3, "Вера", "vera_info") };
  const [anna, boris, vera] = await Promise.all([
    signedIn(browsers[0]!, users.anna.id),
    signedIn(browsers[1]!, users.boris.id),
    signedIn(browsers[2]!, users.vera.id),
  ]);
  pages = { anna: anna!, boris: boris!, vera: vera! };
});

afterAll(async () => {
  for (const browser of browsers) await browser.close();
  await build?.close();
  await server?.close();
});

afterEach(async () => {
  // A dialog left open would hide the rest of its page from the next case.
  for (const page of Object.values(pages ?? {})) {
    if ((await page.getByRole("dialog").count()) === 0) continue;
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  }
  expect(pageErrors.splice(0)).toEqual([]);
  server.control.clearSwitches();
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;
/** A chat of its own for one case, with a title no other case uses; its members are told of it. */
function seed(input: Omit<SeedChat, "ownerId" | "memberIds" | "adminIds"> & { owner: Me; members?: Me[]; admins?: Me[] }) {
  serial += 1;
  const title = `${input.title ?? "Чат"} ${serial}`;
  const { owner, members = [], admins = [], ...rest } = input;
  const { id } = server.control.seedChat({
    ...rest,
    title,
    ownerId: owner.id,
    memberIds: [...admins, ...members].map((m) => m.id),
    adminIds: admins.map((m) => m.id),
  });
  server.control.push([owner, ...members, ...admins].map((m) => m.id), { type: "dori.updated", doriId: id });
  return { id, title };
}

async function rest(userId: string, method: string, path: string, body?: unknown) {
  const token = server.control.signIn(userId).tokens.accessToken;
  const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(server.url + path, { method, headers, ...(body !== undefined ? { body: JSON.stringify(body) } : {}) });
  const text = await response.text();
  return { status: response.status, body: text ? (JSON.parse(text) as Record<string, unknown>) : undefined };
}

const panel = (page: Page) => page.locator('[data-pane="info"]');

const chatRow = (page: Page, title: string) =>
  page.getByRole("list", { name: "Список чатов" }).getByRole("button", { name: new RegExp(`${title}(?!\\d)`) });

async function openInfo(page: Page, title: string): Promise<void> {
  await chatRow(page, title).click();
  await page.getByRole("region", { name: title }).waitFor();
  // The panel stays open from one chat to the next.
  if ((await panel(page).count()) === 0) await page.getByRole("button", { name: "Информация" }).click();
  await panel(page).getByRole("heading", { name: title }).waitFor();
}

const menuButtons = (page: Page) =>
  panel(page)
    .getByRole("button", { name: /^Действия: / })
    .evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")!.slice("Действия: ".length)));

async function menuItems(page: Page, name: string): Promise<string[]> {
  await panel(page).getByRole("button", { name: `Действия: ${name}` }).click();
  const items = await page.getByRole("menuitem").allTextContents();
  await page.keyboard.press("Escape");
  return items;
}

const roleIn = async (userId: string, doriId: string) => {
  const answer = await rest(userId, "GET", `/v1/chats/${doriId}`);
  return answer.status === 200 ? (answer.body as { role: string }).role : answer.status;
};

describe("members and roles", () => {
  it.each([
    { viewer: "anna", menus: ["Борис", "Вера"], inspect: "Борис", items: ["Снять права админа", "Передать владение", "Удалить из группы"] },
    { viewer: "boris", menus: ["Вера"], inspect: "Вера", items: ["Удалить из группы"] },
    { viewer: "vera", menus: [], inspect: null, items: [] },
  ] as const)("a group as the $viewer sees it: menus on $menus", async ({ viewer, menus, inspect, items }) => {
    const { anna, boris, vera } = users;
    const { title } = seed({ type: "group", owner: anna, members: [vera], admins: [boris], title: "Команда" });
    const page = pages[viewer];
    await openInfo(page, title);
    await panel(page).getByRole("heading", { name: "Участники" }).waitFor();
    expect(await panel(page).getByText("3 участника").count()).toBe(1);
    expect(await menuButtons(page)).toEqual(menus);
    if (inspect) expect(await menuItems(page, inspect)).toEqual(items);
    // Only managers add people and change the settings.
    const manages = viewer !== "vera";
    expect(await panel(page).getByRole("button", { name: "Добавить" }).count()).toBe(manages ? 1 : 0);
    expect(await panel(page).getByRole("button", { name: "Настройки группы" }).count()).toBe(manages ? 1 : 0);
  });

  it("shows a subscriber only who runs a channel, and lets them leave without asking", async () => {
    const { anna, boris, vera } = users;
    const { id, title } = seed({ type: "channel", owner: anna, members: [vera], admins: [boris], title: "Новости" });
    const page = pages.vera;
    await openInfo(page, title);
    await panel(page).getByRole("heading", { name: "Администраторы" }).waitFor();
    expect(await panel(page).locator("[data-member]").count()).toBe(2);
    expect(await menuButtons(page)).toEqual([]);
    expect(await panel(page).getByRole("button", { name: "Добавить" }).count()).toBe(0);
    expect(await panel(page).getByRole("button", { name: "Настройки канала" }).count()).toBe(0);
    await panel(page).getByRole("button", { name: "Покинуть канал" }).click();
    await page.getByText("Выберите чат").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await roleIn(vera.id, id)).toBe(404);
    await chatRow(page, title).waitFor({ state: "detached" });
  });

  it("hands ownership over, the old owner becoming an admin, and removes a member", async () => {
    const { anna, boris, vera } = users;
    const { id, title } = seed({ type: "group", owner: anna, members: [boris, vera], title: "Команда" });
    const page = pages.anna;
    await openInfo(page, title);
    await panel(page).getByRole("button", { name: "Действия: Вера" }).click();
    // The hand-over runs at once, like the other items: nothing asks first.
    await page.getByRole("menuitem", { name: "Передать владение" }).click();
    const row = (who: Me) => panel(page).locator(`[data-member="${who.id}"]`);
    await row(vera).getByText("владелец").waitFor();
    await row(anna).getByText("админ").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await roleIn(anna.id, id)).toBe("admin");
    expect(await roleIn(vera.id, id)).toBe("owner");
    // Now an admin: a menu only on the plain member, holding only the removal.
    expect(await menuButtons(page)).toEqual(["Борис"]);
    await panel(page).getByRole("button", { name: "Действия: Борис" }).click();
    await page.getByRole("menuitem", { name: "Удалить из группы" }).click();
    await row(boris).waitFor({ state: "detached" });
    expect(await roleIn(boris.id, id)).toBe(404);
  });

  it("adds the people picked and shows them among the members", async () => {
    const { anna, boris, vera } = users;
    const { id, title } = seed({ type: "group", owner: anna, members: [boris], title: "Команда" });
    const page = pages.anna;
    await openInfo(page, title);
    await panel(page).getByRole("button", { name: "Добавить" }).click();
    const picker = page.getByRole("dialog", { name: "Добавить участников" });
    const search = picker.getByLabel("Поиск людей");
    await search.fill("vera_info");
    await picker.getByRole("button", { name: /Вера/ }).click();
    await picker.getByRole("button", { name: "Добавить (1)" }).click();
    await picker.waitFor({ state: "detached" });
    await panel(page).locator(`[data-member="${vera.id}"]`).waitFor();
    const members = (await rest(anna.id, "GET", `/v1/chats/${id}`)).body!.members as { user: { id: string } }[];
    expect(members.map((m) => m.user.id)).toEqual([anna.id, boris.id, vera.id]);
  });

  it("asks before leaving an owned channel, which passes to its admin or goes with its posts", async () => {
    const { anna, boris, vera } = users;
    const run = seed({ type: "channel", owner: anna, members: [vera], admins: [boris], title: "Новости" });
    const solo = seed({ type: "channel", owner: anna, members: [vera], title: "Заметки" });
    const page = pages.anna;

    await openInfo(page, run.title);
    await panel(page).getByRole("button", { name: "Покинуть канал" }).click();
    const dialog = page.getByRole("dialog", { name: "Покинуть канал?" });
    await dialog.getByText("Канал перейдёт другому администратору, а если их нет — будет удалён вместе с постами.").waitFor();
    await dialog.getByRole("button", { name: "Отмена" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await roleIn(anna.id, run.id)).toBe("owner");
    await panel(page).getByRole("button", { name: "Покинуть канал" }).click();
    await dialog.getByRole("button", { name: "Покинуть" }).click();
    await page.getByText("Выберите чат").waitFor();
    expect(await roleIn(boris.id, run.id)).toBe("owner");
    expect(await roleIn(anna.id, run.id)).toBe(404);

    await openInfo(page, solo.title);
    await panel(page).getByRole("button", { name: "Покинуть канал" }).click();
    await dialog.getByRole("button", { name: "Покинуть" }).click();
    await page.getByText("Выберите чат").waitFor();
    expect(await roleIn(vera.id, solo.id)).toBe(404);
    // Its reader was told: the channel left their list too.
    await chatRow(pages.vera, solo.title).waitFor({ state: "detached" });
  });
});

describe("links and own switches", () => {
  it("copies links whole, and a reset invitation link stops working", async () => {
    const { anna, vera } = users;
    const group = seed({ type: "group", owner: anna, title: "Команда" });
    const channel = seed({ type: "channel", owner: anna, title: "Новости", username: `news_info${serial + 1}` });
    const oldLink = (await rest(anna.id, "GET", `/v1/chats/${group.id}`)).body!.inviteLink as string;
    const page = pages.anna;
    await openInfo(page, group.title);

    const invite = panel(page).getByText("Ссылка-приглашение", { exact: true }).locator("../..");
    expect(await invite.locator("[data-selectable]").textContent()).toBe(oldLink.replace(/^http:\/\//, ""));
    await invite.getByRole("button", { name: "Скопировать" }).click();
    await page.getByText("Ссылка-приглашение скопирована").waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(oldLink);

    await invite.getByRole("button", { name: "Сбросить ссылку" }).click();
    const confirm = page.getByRole("dialog", { name: "Сбросить ссылку?" });
    await confirm.getByText("Старая ссылка-приглашение перестанет работать.").waitFor();
    await confirm.getByRole("button", { name: "Создать новую" }).click();
    await page.getByText("Новая ссылка создана").waitFor();
    const newLink = (await rest(anna.id, "GET", `/v1/chats/${group.id}`)).body!.inviteLink as string;
    expect(newLink).not.toBe(oldLink);
    await invite.getByText(newLink.replace(/^http:\/\//, "")).waitFor();
    const token = (link: string) => link.split("/").at(-1)!;
    expect((await rest(vera.id, "POST", `/v1/invites/${token(oldLink)}/join`)).status).toBe(404);
    expect((await rest(vera.id, "POST", `/v1/invites/${token(newLink)}/join`)).status).toBe(200);

    await openInfo(page, channel.title);
    // The link is on the server the page talks to, shown without its scheme, copied with it.
    const address = `${server.url}/c/news_info${serial}`;
    const link = panel(page).getByText("Публичная ссылка", { exact: true }).locator("../..");
    expect(await link.locator("[data-selectable]").textContent()).toBe(address.replace(/^http:\/\//, ""));
    await link.getByRole("button", { name: "Скопировать" }).click();
    await page.getByText("Публичная ссылка скопирована").waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(address);
  });

  it("moves the notifications switch only once the server has answered, and not at all on a failure", async () => {
    const { anna, boris } = users;
    const { id, title } = seed({ type: "group", owner: anna, members: [boris], title: "Команда" });
    const page = pages.boris;
    await openInfo(page, title);
    const bodies: unknown[] = [];
    page.on("request", (request) => {
      if (request.method() === "PATCH" && request.url().endsWith(`/v1/chats/${id}/me`)) bodies.push(request.postDataJSON());
    });
    const bell = panel(page).getByRole("switch", { name: "Уведомления" });
    server.control.delay("chats.updateMine", 700);
    await bell.click();
    await expect.poll(() => bodies.length).toBe(1);
    expect(await bell.getAttribute("aria-checked")).toBe("true");
    await expect.poll(() => bell.getAttribute("aria-checked")).toBe("false");
    expect(bodies).toEqual([{ mutedUntil: "2099-01-01T00:00:00.000Z" }]);

    server.control.clearSwitches();
    server.control.failNext("chats.updateMine", { kind: "status", status: 500, code: "internal", message: "boom" });
    await bell.click();
    await expect.poll(() => bodies.length).toBe(2);
    await page.getByText("Что-то пошло не так").waitFor();
    expect(await bell.getAttribute("aria-checked")).toBe("false");

    await panel(page).getByRole("button", { name: "Закрепить чат" }).click();
    await panel(page).getByRole("button", { name: "Открепить чат" }).waitFor();
    expect(bodies[2]).toEqual({ pinned: true });
  });
});

describe("the settings dialog", () => {
  it("sends only what changed, nothing for no change, and keeps the form on a refusal", async () => {
    const { anna, boris } = users;
    const taken = seed({ type: "channel", owner: boris, title: "Чужой", username: `taken_info${serial + 1}` });
    const channel = seed({ type: "channel", owner: anna, title: "Новости", description: "о нас", username: `mine_info${serial + 2}` });
    const page = pages.anna;
    const bodies: unknown[] = [];
    page.on("request", (request) => {
      if (request.method() === "PATCH" && request.url().endsWith(`/v1/chats/${channel.id}`)) bodies.push(request.postDataJSON());
    });
    await openInfo(page, channel.title);
    const dialog = page.getByRole("dialog", { name: "Настройки канала" });
    const openSettings = async () => {
      await panel(page).getByRole("button", { name: "Настройки канала" }).click();
      await dialog.waitFor();
    };
    const save = () => dialog.getByRole("button", { name: "Сохранить" });

    await openSettings();
    await save().click();
    await dialog.waitFor({ state: "detached" });
    expect(bodies).toEqual([]);

    await openSettings();
    await dialog.getByLabel("Описание").fill("  ");
    await save().click();
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Сохранено").first().waitFor();
    await panel(page).getByText("о нас").waitFor({ state: "detached" });

    await openSettings();
    await dialog.getByRole("button", { name: "Приватный" }).click();
    expect(await dialog.getByLabel("Публичная ссылка").count()).toBe(0);
    await save().click();
    await dialog.waitFor({ state: "detached" });
    await panel(page).getByText("Публичная ссылка", { exact: true }).waitFor({ state: "detached" });
    expect(bodies).toEqual([{ description: null }, { isPublic: false }]);

    await openSettings();
    await dialog.getByRole("button", { name: "Публичный" }).click();
    const link = dialog.getByLabel("Публичная ссылка");
    await dialog.getByText("Публичному каналу нужна ссылка").waitFor();
    await link.fill("ab__ cd");
    expect(await link.inputValue()).toBe("ab__cd");
    await dialog.getByText("Латиница, цифры и _, 5–32 символа", { exact: true }).waitFor();
    expect(await save().isDisabled()).toBe(true);
    await link.press("Enter");
    await link.fill(`taken_info${serial - 1}`);
    await save().click();
    await dialog.getByRole("alert").getByText("Это имя пользователя уже занято").waitFor();
    expect(await link.inputValue()).toBe(`taken_info${serial - 1}`);
    expect(bodies.slice(2)).toEqual([{ isPublic: true, username: `taken_info${serial - 1}` }]);
    expect(taken.id).not.toBe(channel.id);
  });
});

describe("the safety number", () => {
  it("is the same on both sides, tells a missing peer key from a failed look-up", async () => {
    const { anna, boris, vera } = users;
    const both = seed({ type: "direct", owner: anna, members: [boris] });
    const digits = async (page: Page) => {
      await openInfo(page, page === pages.anna ? "Борис" : "Анна");
      const number = panel(page).getByTestId("safety-number");
      await number.waitFor();
      return (await number.locator("span").allTextContents()).map((row) => row.split(" "));
    };
    const annaSees = await digits(pages.anna);
    expect(annaSees).toHaveLength(2);
    for (const row of annaSees) expect(row).toEqual([expect.stringMatching(/^\d{5}$/), expect.stringMatching(/^\d{5}$/), expect.stringMatching(/^\d{5}$/)]);
    expect(await digits(pages.boris)).toEqual(annaSees);
    expect(both.id).toBeTruthy();

    // A peer who never signed in on a device has no keys; a refused look-up is not that.
    const stranger = server.control.seedUser({ phone: "+79145009999", displayName: "Гость", username: "guest_info" });
    const { title } = seed({ type: "direct", owner: vera, members: [stranger] });
    expect(title).toBeTruthy();
    await openInfo(pages.vera, "Гость");
    await panel(pages.vera).getByText("Собеседник ещё не настроил шифрование на своих устройствах.").waitFor();

    const third = seed({ type: "direct", owner: vera, members: [boris] });
    server.control.failNext("keys.forDori", { kind: "status", status: 403, code: "forbidden", message: "no" });
    await openInfo(pages.vera, "Борис");
    await panel(pages.vera).getByRole("alert").getByText(/^Не удалось проверить код безопасности/).waitFor();
    expect(await panel(pages.vera).getByText("Собеседник ещё не настроил шифрование на своих устройствах.").count()).toBe(0);
    expect(third.id).toBeTruthy();
  });
});

/** A small picture of one colour, as real PNG bytes the page can draw. */
function picture(rgb: [number, number, number]): Buffer {
  const png = new PNG({ width: 8, height: 8 });
  for (let i = 0; i < png.data.length; i += 4) png.data.set([...rgb, 255], i);
  return PNG.sync.write(png);
}

interface Upload {
  name: string;
  mime: string;
  kind: "image" | "video" | "file" | "voice" | "video_note";
  bytes: Buffer;
}

/** Uploads the files the way a page does (presign, store, complete) and sends them as one message. */
async function postFiles(sender: Me, doriId: string, files: Upload[]): Promise<string> {
  const attachmentIds: string[] = [];
  for (const file of files) {
    const presigned = (await rest(sender.id, "POST", "/v1/attachments/presign", {
      fileName: file.name,
      mime: file.mime,
      size: file.bytes.length,
      encrypted: false,
      kind: file.kind,
      ...(file.kind === "voice" ? { durationMs: 1000 } : {}),
    })).body as { id: string; uploadUrl: string; headers: Record<string, string> };
    const put = await fetch(presigned.uploadUrl, { method: "PUT", headers: presigned.headers, body: new Uint8Array(file.bytes) });
    expect(put.status).toBeLessThan(300);
    expect((await rest(sender.id, "POST", `/v1/attachments/${presigned.id}/complete`)).status).toBe(200);
    attachmentIds.push(presigned.id);
  }
  const sent = await rest(sender.id, "POST", `/v1/chats/${doriId}/messages`, { clientMsgId: randomUUID(), attachmentIds });
  expect(sent.status).toBe(201);
  return (sent.body as { id: string }).id;
}

describe("media history", () => {
  it("shows each tab, pages with «Показать ещё», and opens a photo", async () => {
    const { anna, boris } = users;
    const { id, title } = seed({ type: "group", owner: anna, members: [boris], title: "Медиа" });
    const voice: Upload = { name: "note.ogg", mime: "audio/ogg", kind: "voice", bytes: Buffer.from([1, 2, 3, 4]) };
    for (let i = 0; i < 31; i++) await postFiles(boris, id, [voice]);
    await postFiles(boris, id, [
      { name: "red.png", mime: "image/png", kind: "image", bytes: picture([220, 40, 40]) },
      { name: "blue.png", mime: "image/png", kind: "image", bytes: picture([40, 40, 220]) },
      { name: "report.pdf", mime: "application/pdf", kind: "file", bytes: Buffer.from("%PDF-1.4") },
    ]);
    const page = pages.anna;
    const asked: string[] = [];
    page.on("request", (request) => {
      if (request.url().includes(`/v1/chats/${id}/media`)) asked.push(new URL(request.url()).search);
    });
    await openInfo(page, title);
    const media = panel(page).getByRole("region", { name: "Медиа и файлы" });
    const tabs = media.getByRole("radiogroup", { name: "Тип вложений" });
    expect(await tabs.getByRole("radio").allTextContents()).toEqual(["Медиа", "Файлы", "Голосовые", "Кружки"]);
    expect(await tabs.getByRole("radio", { name: "Медиа" }).getAttribute("aria-checked")).toBe("true");

    // Two photos and no file from the message that carries all three.
    const thumbs = media.getByTestId("media-thumb");
    await expect.poll(() => thumbs.count()).toBe(2);
    await expect.poll(() => media.locator('[data-testid="media-thumb"] img').count()).toBe(2);
    await thumbs.first().click();
    const viewer = page.getByRole("dialog", { name: "Фото" });
    await viewer.locator("img").waitFor();
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });

    await tabs.getByRole("radio", { name: "Файлы" }).click();
    await expect.poll(() => media.getByTestId("media-entry").count()).toBe(1);
    expect(await media.getByTestId("file-card").textContent()).toContain("report.pdf");

    await tabs.getByRole("radio", { name: "Голосовые" }).click();
    const entries = media.getByTestId("media-entry");
    await expect.poll(() => entries.count()).toBe(30);
    expect(await entries.first().locator("span").first().textContent()).toBe("Сегодня");
    await media.getByRole("button", { name: "Показать ещё" }).click();
    await expect.poll(() => entries.count()).toBe(31);
    await media.getByRole("button", { name: "Показать ещё" }).waitFor({ state: "detached" });
    const voicePages = asked.filter((query) => query.includes("tab=voice"));
    expect(voicePages).toHaveLength(2);
    expect(voicePages[0]).not.toContain("before=");
    expect(voicePages[1]).toMatch(/before=[0-9a-f-]{36}/);
    for (const query of voicePages) expect(query).toContain("limit=30");

    await tabs.getByRole("radio", { name: "Кружки" }).click();
    await media.getByText("Видеосообщений пока нет").waitFor();
    // Back to a tab already loaded: shown at once from the cache, not asked again.
    const before = asked.length;
    await tabs.getByRole("radio", { name: "Медиа" }).click();
    await expect.poll(() => thumbs.count()).toBe(2);
    expect(asked.length).toBe(before);
  });

  it("starts on «Медиа» with its empty text for a chat without photos", async () => {
    const { boris, vera } = users;
    const { title } = seed({ type: "group", owner: vera, members: [boris], title: "Пусто" });
    await openInfo(pages.vera, title);
    const media = panel(pages.vera).getByRole("region", { name: "Медиа и файлы" });
    await media.getByText("Фото и видео появятся здесь").waitFor();
  });
});
