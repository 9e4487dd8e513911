import type { Locator, Page } from "playwright-core";
import type { DevServer } from "../../../devserver/src/server";

// The main road as a user walks it in the real page: signing in with the code the server
// printed, starting a chat through the new-chat dialog, opening one from the list, writing,
// answering and attaching through the composer.

// A 2 × 2 PNG: small enough to read, real enough to decode for its size.
export const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP4z8DwnwEIGBgYGBgYAAAp+AP9g1Aj7QAAAABJRU5ErkJggg==",
  "base64",
);

export interface Person {
  id: string;
  phone: string;
  displayName: string;
  username: string;
}

/** An account with its names, so the wizard takes it straight into the messenger. */
export function seedPerson(server: DevServer, phone: string, displayName: string, username: string): Person {
  return { ...server.control.seedUser({ phone, displayName, username }), phone, displayName, username };
}

/** Signs in through the wizard with the server's code; a seeded account goes straight in. */
export async function signIn(page: Page, origin: string, server: DevServer, person: Person): Promise<void> {
  await page.goto(`${origin}/`);
  await page.getByRole("button", { name: "Начать" }).click();
  await page.getByLabel("Номер телефона").fill(person.phone.slice(2));
  await page.getByRole("button", { name: "Получить код" }).click();
  const field = page.getByLabel("Код подтверждения");
  await field.waitFor({ timeout: 15_000 });
  const code = server.control.pendingCode(person.phone);
  if (code === undefined) throw new Error(`no code was sent to ${person.phone}`);
  await field.fill(code);
  await page.locator('[data-testid="app-shell"][data-realtime="online"]').waitFor({ timeout: 20_000 });
}

export const composerField = (page: Page): Locator => page.getByRole("textbox", { name: "Текст сообщения" });
export const log = (page: Page): Locator => page.getByRole("log", { name: "Сообщения" });
export const bubble = (page: Page, text: string): Locator => log(page).locator("[id^='msg-']", { hasText: text });

export async function openChat(page: Page, title: string): Promise<void> {
  await page.getByRole("list", { name: "Список чатов" }).getByRole("button", { name: title }).click();
  await composerField(page).waitFor();
}

/** Finds the person by user name in the new-chat dialog and starts a direct chat; answers its id. */
export async function startDirectChat(page: Page, username: string): Promise<string> {
  await page.getByRole("button", { name: "Новый чат" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Новый чат" });
  await dialog.getByRole("textbox", { name: "Поиск людей" }).fill(`@${username}`);
  await dialog.getByRole("button", { name: new RegExp(`@${username}$`) }).click();
  await dialog.waitFor({ state: "detached" });
  await composerField(page).waitFor();
  const id = await page.getByRole("list", { name: "Список чатов" }).locator('button[aria-current="true"]').getAttribute("data-chat-id");
  if (!id) throw new Error("the new chat is not the open one in the list");
  return id;
}

/** The id of the chat the list shows under that title. */
export async function chatIdIn(page: Page, title: string): Promise<string | null> {
  return page.getByRole("list", { name: "Список чатов" }).getByRole("button", { name: title }).getAttribute("data-chat-id");
}

export async function write(page: Page, text: string): Promise<void> {
  await composerField(page).fill(text);
  await composerField(page).press("Enter");
}

/** Opens a message's hover menu and picks one of its items. */
export async function fromMenu(page: Page, message: Locator, item: { role: "menuitem" | "menuitemcheckbox"; name: string }): Promise<void> {
  await message.hover();
  await message.getByRole("button", { name: "Действия с сообщением" }).click();
  await page.getByRole(item.role, { name: item.name }).click();
}

/** The ids of the rows the history shows, sorted. */
export async function historyIds(page: Page): Promise<string[]> {
  const ids = await log(page)
    .locator("[id^='msg-']")
    .evaluateAll((rows) => rows.map((row) => row.id.slice("msg-".length)));
  return ids.sort();
}
