import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { startGallery, type GalleryServer } from "../kit/support/gallery-server";
import { setAppearance } from "../kit/support/page-helpers";
import { expectReference } from "../kit/support/reference-image";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { openChat, openConversationPage, restAs } from "./support/session";

// The conversation's main states kept as reference images, in both themes: a group's history
// with day and system pills, grouping, a reply, reactions, an edit and read marks; a signed
// channel seen by a subscriber; an empty end-to-end encrypted chat. Every time shown is a fixed
// clock time of today or yesterday, so the images do not depend on when the suite runs; avatars,
// whose colours follow random ids, are painted over. After a deliberate change of the design,
// run once with VEXO_UPDATE_REFERENCE=1 and commit the new images.
const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/conversation");

let server: DevServer;
let harness: GalleryServer;
let browser: Chromium;
let scenes: Record<string, string>;
let annaId: string;

/** Today (or an earlier day) at a clock time, in UTC, the zone the browser runs in. */
function at(daysAgo: number, time: string): string {
  const day = new Date();
  day.setUTCDate(day.getUTCDate() - daysAgo);
  return `${day.toISOString().slice(0, 10)}T${time}:00.000Z`;
}

async function rest(userId: string, method: string, path: string, body?: unknown) {
  expect((await restAs(server, userId, method, path, body)).status).toBeLessThan(300);
}

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  harness = await startGallery(fileURLToPath(new URL("./page", import.meta.url)));
  browser = await launchChromium({ timezoneId: "UTC", locale: "ru-RU", deviceScaleFactor: 1, reducedMotion: "reduce" });

  const user = (n: number, displayName: string) => server.control.seedUser({ phone: `+7914000000${n}`, displayName, username: `shot_${n}` });
  const anna = user(1, "Анна");
  const boris = user(2, "Борис");
  const vera = user(3, "Вера");
  annaId = anna.id;
  const seed = (doriId: string, senderId: string, body: string, createdAt: string, extra: { kind?: "system"; replyToId?: string } = {}) =>
    server.control.seedMessage({ doriId, senderId, body, createdAt, ...extra }).id;

  const group = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id, vera.id], title: "Команда проекта" }).id;
  seed(group, boris.id, "Привет! Завтра созвон в силе?", at(1, "18:40"));
  seed(group, boris.id, "Я подготовлю заметки к нему", at(1, "18:41"));
  const answer = seed(group, anna.id, "Да, в 10:00 😊", at(1, "18:52"));
  seed(group, vera.id, JSON.stringify({ action: "member_joined", userId: vera.id }), at(0, "09:10"), { kind: "system" });
  seed(group, vera.id, "Доброе утро! План встречи: https://example.org/plan", at(0, "09:12"));
  seed(group, vera.id, "Отлично, буду", at(0, "09:13"), { replyToId: answer });
  const started = seed(group, anna.id, "Начинаем через 5 минут", at(0, "09:20"));
  seed(group, anna.id, "Кто ещё не подключился?", at(0, "09:21"));
  await rest(boris.id, "PUT", `/v1/messages/${answer}/reactions/${encodeURIComponent("👍")}`);
  await rest(vera.id, "PUT", `/v1/messages/${answer}/reactions/${encodeURIComponent("👍")}`);
  await rest(anna.id, "PUT", `/v1/messages/${answer}/reactions/${encodeURIComponent("🔥")}`);
  await rest(anna.id, "PATCH", `/v1/messages/${started}`, { body: "Начинаем через 5 минут, заходите" });
  await rest(boris.id, "POST", `/v1/chats/${group}/read`, { messageId: started });

  const channel = server.control.seedChat({ type: "channel", ownerId: boris.id, memberIds: [anna.id, vera.id], title: "Новости проекта", username: "project_news" }).id;
  await rest(boris.id, "PATCH", `/v1/chats/${channel}`, { signMessages: true });
  seed(channel, boris.id, "Релиз 2.0 выходит в пятницу.\nСписок изменений — в следующем посте.", at(0, "08:30"));
  seed(channel, boris.id, "Исправлены уведомления и поиск по чатам.", at(0, "08:35"));

  const empty = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [vera.id] }).id;
  scenes = { group, channel, empty };
});

afterAll(async () => {
  await browser?.close();
  await harness?.close();
  await server?.close();
});

async function shoot(page: Page, name: string) {
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  const shot = await page.screenshot({
    animations: "disabled",
    caret: "hide",
    mask: [page.locator('span[style*="linear-gradient"]')],
    maskColor: "#8c88a0",
  });
  await expectReference(shot, referenceDir, name, artifactsDir);
}

describe("conversation reference images", () => {
  it.each(["light", "dark"] as const)("the group, the channel and the empty chat match their %s references", async (theme) => {
    const { page, errors } = await openConversationPage(browser, harness.url, server, annaId);
    try {
      await page.setViewportSize({ width: 900, height: 640 });
      await setAppearance(page, theme, "violet");
      for (const [name, doriId] of Object.entries(scenes)) {
        await openChat(page, doriId);
        await (name === "empty" ? page.getByText("Сообщений пока нет") : page.locator("[data-message-row]").last()).waitFor();
        await page.getByTestId("state-line").filter({ hasText: /\S/ }).waitFor();
        if (name === "channel") await page.getByRole("button", { name: "Выключить уведомления" }).waitFor();
        if (name === "group") await page.getByRole("img", { name: "прочитано" }).first().waitFor();
        await page.mouse.move(0, 0);
        await shoot(page, `conversation-${name}-${theme}`);
      }
      expect(errors).toEqual([]);
    } finally {
      await page.close();
    }
  });
});
