// The product's main road in Chromium against the development server: two people sign in with
// their codes, one finds the other by user name and starts an encrypted direct chat, and they
// chat (text, a reply, an edit, a reaction, a file and a picture, a message written while
// offline), then the composer's own limits on the real transfers of a plain chat.
import { readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { expectReference } from "../kit/support/reference-image";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { launchChromium, type Chromium } from "../web/support/chromium";
import {
  bubble,
  chatIdIn,
  composerField,
  fromMenu,
  historyIds,
  openChat,
  PNG,
  seedPerson,
  signIn,
  startDirectChat,
  write,
  type Person,
} from "./support/road";

const here = dirname(fileURLToPath(import.meta.url));
const dirs = { reference: join(here, "reference"), artifacts: resolve(here, "../.artifacts/road") };

const PDF = Buffer.concat([Buffer.from("%PDF-1.4\n"), Buffer.alloc(30_000, 7), Buffer.from("\n%%EOF\n")]);

let server: DevServer;
let build: StaticBuild;
let annaBrowser: Chromium;
let borisBrowser: Chromium;
let anna: Page;
let boris: Page;
let annaUser: Person;
let borisUser: Person;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  const options = { viewport: { width: 1100, height: 760 }, deviceScaleFactor: 1, locale: "ru-RU", timezoneId: "UTC", reducedMotion: "reduce" as const };
  [build, annaBrowser, borisBrowser] = await Promise.all([serveBuild(server.url), launchChromium(options), launchChromium(options)]);
  server.control.setOtpDelivery({ sms: true, telegram: false, mode: "console" });
  const seed = (phone: string, displayName: string, username: string) => seedPerson(server, phone, displayName, username);
  annaUser = seed("+79160000101", "Анна", "anna_road");
  borisUser = seed("+79160000102", "Борис", "boris_road");
  anna = await annaBrowser.context.newPage();
  boris = await borisBrowser.context.newPage();
  await Promise.all([signIn(anna, build.origin, server, annaUser), signIn(boris, build.origin, server, borisUser)]);
});

afterAll(async () => {
  await annaBrowser?.close();
  await borisBrowser?.close();
  await build?.close();
  expect(server?.control.serverBugs() ?? []).toEqual([]);
  await server?.close();
});

const shot = async (page: Page, name: string) => {
  // The pointer leaves the history, so no row shows its hover actions. The chat list is covered:
  // its row moves to the top with each message, and may be caught on its way.
  // The times are the server's wall clock, and their digits differ in width: masked alone, they
  // still widened or narrowed the bubbles by the hour of the run, so they take a fixed width.
  await page.mouse.move(1, 1);
  await expectReference(
    await page.screenshot({
      animations: "disabled",
      caret: "hide",
      style: "time { display: inline-block; width: 2.6em; overflow: hidden; }",
      mask: [page.locator('time, [data-part="time"], span[style*="linear-gradient"], [aria-label="Список чатов"]')],
      maskColor: "#8c88a0",
    }),
    dirs.reference,
    name,
    dirs.artifacts,
  );
};

describe("the main road", () => {
  it("two people chat in an encrypted direct chat and end with the same history", async () => {
    // Anna finds Boris by his user name; the chat opens for her and turns up in his list by
    // itself. A new direct chat is encrypted: both devices registered their keys at sign-in.
    const chat = await startDirectChat(anna, borisUser.username);
    await openChat(boris, "Анна");
    expect(await chatIdIn(boris, "Анна")).toBe(chat);
    expect(await composerField(anna).getAttribute("placeholder")).toBe("Зашифрованное сообщение");

    await write(anna, "Привет, Борис");
    await bubble(boris, "Привет, Борис").waitFor();

    // Boris answers it; the quote travels with his message.
    await fromMenu(boris, bubble(boris, "Привет, Борис"), { role: "menuitem", name: "Ответить" });
    await boris.getByText("Ответ Анна").waitFor();
    await write(boris, "Привет! Как ты?");
    await bubble(anna, "Привет! Как ты?").waitFor();
    // The quote names whom it answers; the server links the two messages.
    expect(await bubble(anna, "Привет! Как ты?").innerText()).toContain("Анна");
    const [first, reply] = server.control.storedMessages(chat);
    expect(reply?.replyToId).toBe(first?.id);

    // Anna edits her first message from the keyboard: Arrow Up in the empty field.
    await composerField(anna).press("ArrowUp");
    await anna.getByText("Редактирование").waitFor();
    await write(anna, "Привет, Борис!");
    await bubble(boris, "Привет, Борис!").waitFor();
    expect(server.control.storedMessages(chat)[0]?.editedAt).not.toBeNull();

    await fromMenu(boris, bubble(boris, "Привет, Борис!"), { role: "menuitemcheckbox", name: "Реакция 👍" });
    await bubble(anna, "Привет, Борис!").getByRole("button", { name: "👍 1" }).waitFor();

    // A file and a picture, sealed before they leave Anna's page.
    await anna.getByTestId("composer-files").setInputFiles([
      { name: "отчёт.pdf", mimeType: "application/pdf", buffer: PDF },
      { name: "dot.png", mimeType: "image/png", buffer: PNG },
    ]);
    const tiles = anna.getByRole("list", { name: "Вложения" }).getByRole("listitem");
    await expect.poll(() => tiles.evaluateAll((items) => items.map((i) => i.getAttribute("data-state")))).toEqual(["ready", "ready"]);
    await write(anna, "Документы");
    const received = bubble(boris, "Документы");
    await received.getByTestId("file-card").waitFor();
    await received.getByRole("button", { name: "Открыть изображение dot.png" }).waitFor();
    const [download] = await Promise.all([boris.waitForEvent("download"), received.getByTestId("file-card").click()]);
    expect(download.suggestedFilename()).toBe("отчёт.pdf");
    expect((await readFile((await download.path())!)).equals(PDF)).toBe(true);

    // What the store holds is sealed: not the file, and 16 bytes longer.
    const attachmentIds = server.control.storedMessages(chat).at(-1)?.attachmentIds ?? [];
    const stored = await Promise.all(attachmentIds.map((id) => server.control.attachmentBytes(id)));
    expect(stored.map((b) => b.length).sort((a, b) => a - b)).toEqual([PNG.length + 16, PDF.length + 16]);
    expect(stored.some((b) => b.includes(Buffer.from("%PDF")))).toBe(false);
    await shot(boris, "road-received-light");

    // The network drops: what Anna writes meanwhile waits and goes out once it is back.
    await annaBrowser.context.setOffline(true);
    server.control.dropSockets({ userId: annaUser.id });
    await anna.locator('[data-testid="app-shell"]:not([data-realtime="online"])').waitFor();
    // The outbox tries and meets the dead network (sealing asks for the chat's device keys
    // first), so the message truly waits rather than being slow to leave.
    const attempt = anna.waitForEvent("requestfailed", (request) => /\/(devices\/keys|messages)$/.test(new URL(request.url()).pathname));
    await write(anna, "Пока без сети");
    await anna.getByRole("img", { name: "отправляется" }).first().waitFor();
    await attempt;
    await annaBrowser.context.setOffline(false);
    await bubble(boris, "Пока без сети").waitFor({ timeout: 30_000 });
    await expect.poll(() => anna.getByRole("img", { name: "отправляется" }).count(), { timeout: 15_000 }).toBe(0);

    // One message each, sent once, and the same rows on both sides: the server's own ids.
    const storedIds = server.control.storedMessages(chat).map((m) => m.id);
    expect(storedIds).toHaveLength(4);
    await expect.poll(() => historyIds(anna)).toEqual([...storedIds].sort());
    await expect.poll(() => historyIds(boris)).toEqual([...storedIds].sort());
    expect(await bubble(anna, "Пока без сети").count()).toBe(1);
    // The picture shows the settled state: back online, and Boris, who has the chat open, read it.
    await anna.locator('[data-testid="app-shell"][data-realtime="online"]').waitFor();
    await bubble(anna, "Пока без сети").getByRole("img", { name: "прочитано" }).waitFor({ timeout: 30_000 });
    await shot(anna, "road-sent-light");
  });
});

describe("the composer on the real transfers", () => {
  let chat: string;
  beforeAll(async () => {
    chat = server.control.seedChat({ type: "group", ownerId: annaUser.id, memberIds: [borisUser.id], title: "Проект" }).id;
    await anna.reload();
    await openChat(anna, "Проект");
  });

  it("holds the send button while an upload stalls and marks a failed one", async () => {
    server.control.delay("storage.put", 1_500);
    await anna.getByTestId("composer-files").setInputFiles([{ name: "медленный.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(2048, 1) }]);
    await composerField(anna).fill("с файлом");
    const send = anna.getByRole("button", { name: "Отправить" });
    expect(await send.isDisabled()).toBe(true);
    await expect.poll(() => send.isDisabled(), { timeout: 10_000 }).toBe(false);
    server.control.delay("storage.put", 0);

    server.control.failNext("storage.put", { kind: "status", status: 500, code: "internal", message: "disk full" });
    await anna.getByTestId("composer-files").setInputFiles([{ name: "сломанный.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(512, 2) }]);
    await anna.getByRole("list", { name: "Вложения" }).getByText("Ошибка").waitFor();
    expect(await send.isDisabled()).toBe(true);
    await anna.getByRole("button", { name: "Повторить загрузку сломанный.bin" }).click();
    await expect.poll(() => send.isDisabled()).toBe(false);
    await send.click();
    await expect.poll(() => server.control.storedMessages(chat).at(-1)?.attachmentIds?.length).toBe(2);
    await bubble(anna, "с файлом").waitFor();
  });
});
