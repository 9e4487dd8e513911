import { randomBytes } from "node:crypto";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { log, openChat, openConversationPage, restAs, row, rowTop, scrollOffset, scrollTo, type OpenedPage } from "./support/session";
import { startGallery, type GalleryServer } from "../kit/support/gallery-server";

// The conversation in Chromium over the composition root, against the development server, with
// each user in a browser profile of their own: what the list shows and does, and what the
// server and the other user saw of it.

let server: DevServer;
let harness: GalleryServer;
let annaBrowser: Chromium;
let borisBrowser: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  // Built like the product (one bundle, React's production build), so pages load and draw at its pace.
  harness = await startGallery(fileURLToPath(new URL("./page", import.meta.url)));
  const options = { timezoneId: "Europe/Berlin", locale: "ru-RU" };
  [annaBrowser, borisBrowser] = await Promise.all([launchChromium(options), launchChromium(options)]);
});

afterAll(async () => {
  await annaBrowser?.close();
  await borisBrowser?.close();
  await harness?.close();
  await server?.close();
});

const opened: OpenedPage[] = [];
afterEach(async () => {
  for (const { page, errors } of opened.splice(0)) {
    await page.close();
    expect(errors).toEqual([]);
  }
  server.control.clearSwitches();
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;
function people() {
  serial += 1;
  const user = (n: number, displayName: string, name: string) =>
    server.control.seedUser({ phone: `+7913${String(5_000_000 + serial * 10 + n)}`, displayName, username: `${name}_${serial}` });
  return { anna: user(1, "Анна", "anna"), boris: user(2, "Борис", "boris"), vera: user(3, "Вера", "vera") };
}

async function pageOf(browser: Chromium, userId: string): Promise<Page> {
  const page = await openConversationPage(browser, harness.url, server, userId);
  opened.push(page);
  return page.page;
}

const rest = (userId: string, method: string, path: string, body?: unknown) => restAs(server, userId, method, path, body);

const historyRequests = (page: Page, doriId: string) => {
  const urls: string[] = [];
  page.on("request", (request) => {
    if (request.url().includes(`/v1/chats/${doriId}/messages`) && request.method() === "GET") urls.push(request.url());
  });
  return urls;
};

const settle = (ms = 600) => new Promise((done) => setTimeout(done, ms));
const toasts = (page: Page) => page.evaluate(() => window.conversationPage.toasts());

describe("keeping to the newest message", () => {
  it("sticks within 80 px of the bottom and leaves a reader further up where they are", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Длинная" }).id;
    const ids = server.control.seedHistory(chat, [boris.id, anna.id], 120);
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, chat, ids.at(-1));
    expect(await log(page).getAttribute("aria-live")).toBe("polite");

    const first = server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "пока внизу" });
    await row(page, first.id).waitFor();
    expect(await scrollOffset(page)).toBe(0);

    await scrollTo(page, -700);
    await page.getByRole("button", { name: "К последним сообщениям" }).waitFor();
    const reading = await page.evaluate(() => {
      const list = document.querySelector('[role="log"]')!.getBoundingClientRect();
      return document.elementFromPoint(list.left + list.width / 2, list.top + list.height / 2)!.closest("[id^=msg-]")!.id.slice(4);
    });
    const before = await rowTop(page, reading);
    const second = server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "пока читаю выше" });
    await row(page, second.id).waitFor({ state: "attached" });
    await settle(300);
    expect(await rowTop(page, reading)).toBe(before);
    expect(await scrollOffset(page)).toBeLessThan(-600);

    await scrollTo(page, -50);
    const third = server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "почти внизу" });
    await row(page, third.id).waitFor();
    await expect.poll(() => scrollOffset(page)).toBe(0);
    expect(await page.getByRole("button", { name: "К последним сообщениям" }).count()).toBe(0);
    // The new row rises 12 px into place; where it stands is read once it is there.
    await page.waitForFunction(() => document.querySelector('[role="log"]')!.getAnimations({ subtree: true }).every((a) => a.playState !== "running"));
    const inView = await page.evaluate((id) => {
      const list = document.querySelector('[role="log"]')!.getBoundingClientRect();
      const r = document.getElementById(`msg-${id}`)!.getBoundingClientRect();
      return r.bottom <= list.bottom + 1 && r.top >= list.top;
    }, third.id);
    expect(inView).toBe(true);
  });

  it("stands the part cut off a growing newest page as an empty box, and draws it on the way up", { timeout: 60_000 }, async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Весь день" }).id;
    const ids = server.control.seedHistory(chat, [boris.id], 40);
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, chat, ids.at(-1));
    // Past three pages the newest one's oldest 50 become a page of their own, two pages above
    // the reader at the bottom.
    // Rows built inside older pages' blocks: the cut part's rows stand laid out already.
    await log(page).evaluate((list) => {
      const built = { rows: 0 };
      (window as unknown as { built: typeof built }).built = built;
      new MutationObserver((changes) => {
        for (const node of changes.flatMap((change) => [...change.addedNodes])) {
          if (!(node instanceof HTMLElement) || node.closest("[data-block^='page:']") === null) continue;
          built.rows += node.querySelectorAll("[id^=msg-]").length + (node.matches("[id^=msg-]") ? 1 : 0);
        }
      }).observe(list, { childList: true, subtree: true });
    });
    // The rows before the cut are laid out first: rows arriving by the hundred in one drawing are
    // still near the view where they stood, and drawn.
    const seed = (from: number, to: number) => {
      let last = "";
      for (let i = from; i <= to; i++) last = server.control.seedMessage({ doriId: chat, senderId: boris.id, body: `весь день ${i}` }).id;
      return row(page, last).waitFor();
    };
    await seed(1, 100);
    await settle(300);
    await seed(101, 111);
    const blocks = () =>
      log(page).evaluate((list) =>
        [...list.querySelectorAll<HTMLElement>("[data-block^='page:']")].map((block) => ({ rows: block.querySelectorAll("[id^=msg-]").length, height: block.offsetHeight })),
      );
    await expect.poll(blocks).toEqual([{ rows: 0, height: expect.any(Number) }]);
    const [cut] = await blocks();
    expect(cut!.height).toBeGreaterThan(50 * 20);
    expect(await row(page, ids[0]!).count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { built: { rows: number } }).built.rows)).toBe(0);
    expect(await scrollOffset(page)).toBe(0);

    await expect
      .poll(async () => {
        await scrollTo(page, -1e7);
        return row(page, ids[0]!).count();
      })
      .toBe(1);
    expect(await blocks()).toEqual([{ rows: 50, height: expect.any(Number) }]);
  });
});

describe("jumping to a message", () => {
  it("loads 20 pages by itself for a message 30 pages back, then finishes as the reader scrolls up", { timeout: 120_000 }, async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Архив" }).id;
    const ids = server.control.seedHistory(chat, [boris.id], 31 * 50);
    const target = ids[10]!;
    const page = await pageOf(annaBrowser, anna.id);
    const asked = historyRequests(page, chat);
    await openChat(page, chat, ids.at(-1));
    expect(asked).toHaveLength(1);

    await page.evaluate(([d, m]) => window.conversationPage.jumpTo(d!, m!), [chat, target]);
    await expect.poll(() => asked.length, { timeout: 20_000 }).toBe(21);
    await settle(1500);
    expect(asked).toHaveLength(21);
    expect(await page.evaluate(() => window.conversationPage.pendingJump())).toEqual({ doriId: chat, messageId: target });
    expect(await toasts(page)).toEqual([]);

    // The reader's own scrolling loads the rest; the waiting jump then finds its message.
    await expect
      .poll(
        async () => {
          if ((await page.evaluate(() => window.conversationPage.pendingJump())) !== null) {
            await scrollTo(page, -1e7);
            return false;
          }
          return true;
        },
        { timeout: 30_000, interval: 250 },
      )
      .toBe(true);
    expect(asked).toHaveLength(31);
    await expect
      .poll(() =>
        page.evaluate((id) => {
          const list = document.querySelector('[role="log"]')!.getBoundingClientRect();
          const r = document.getElementById(`msg-${id}`)?.getBoundingClientRect();
          return r !== undefined && r.top >= list.top && r.bottom <= list.bottom;
        }, target),
      )
      .toBe(true);
    expect(await toasts(page)).toEqual([]);
  });

  it("lets nothing keep the messages of a page it let go of", { timeout: 120_000 }, async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Отпущенные" }).id;
    const ids = server.control.seedHistory(chat, [boris.id], 12 * 50);
    const page = await pageOf(annaBrowser, anna.id);
    const asked = historyRequests(page, chat);
    await openChat(page, chat, ids.at(-1));
    // Drawn on the way up, then far below the reader: the newest pages are let go of.
    await expect
      .poll(
        async () => {
          await page.evaluate((d) => window.conversationPage.watchMessages(d), chat);
          await scrollTo(page, -1e7);
          return asked.length;
        },
        { timeout: 60_000, interval: 250 },
      )
      .toBe(12);
    // The last page asked for may still be on its way.
    await expect.poll(() => page.evaluate((d) => window.conversationPage.watchMessages(d), chat)).toBe(12 * 50);
    await expect.poll(async () => (await page.evaluate((d) => window.conversationPage.heldOfReleased(d), chat)).released).toBeGreaterThan(0);
    // React keeps the props of the list's render before its last, so the pages let go of in the
    // last step stay reachable until the list draws again: here, for a message arriving.
    server.control.seedMessage({ doriId: chat, senderId: boris.id, body: "ещё одно" });
    await expect.poll(() => page.evaluate((d) => window.conversationPage.watchMessages(d), chat)).toBe(12 * 50 + 1);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    // After a full collection, no more than one page's messages may still be reachable (what
    // was answered last may hold the page let go of most recently); the blocks drawn for the
    // pages used to keep every one of them.
    const cdp = await page.context().newCDPSession(page);
    await expect
      .poll(
        async () => {
          await cdp.send("HeapProfiler.collectGarbage");
          return (await page.evaluate((d) => window.conversationPage.heldOfReleased(d), chat)).held.length;
        },
        { timeout: 10_000, interval: 500 },
      )
      .toBeLessThanOrEqual(50);
  });

  it("ends with a toast when the history runs out before the message", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Короткая" }).id;
    const ids = server.control.seedHistory(chat, [boris.id], 70);
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, chat, ids.at(-1));
    await page.evaluate((d) => window.conversationPage.jumpTo(d, "01900000-0000-7000-8000-00000000abcd"), chat);
    await page.getByText("Сообщение не найдено в истории").waitFor();
    expect(await page.evaluate(() => window.conversationPage.pendingJump())).toBeNull();
  });
});

describe("two people in one chat", () => {
  it("shows the peer's reactions, toggles them on both sides, and turns a deletion into the deleted text on both", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Вдвоём" }).id;
    const hers = server.control.seedMessage({ doriId: chat, senderId: anna.id, body: "Как дела?" });
    const annaPage = await pageOf(annaBrowser, anna.id);
    const borisPage = await pageOf(borisBrowser, boris.id);
    await openChat(annaPage, chat, hers.id);
    await openChat(borisPage, chat, hers.id);

    const reactions: string[] = [];
    borisPage.on("request", (r) => {
      if (r.url().includes("/reactions/")) reactions.push(`${r.method()} ${new URL(r.url()).pathname}`);
    });
    await row(borisPage, hers.id).locator("[data-bubble]").click({ button: "right" });
    await borisPage.getByRole("menuitemcheckbox", { name: "Реакция 👍" }).click();
    await expect.poll(() => reactions).toEqual([`PUT /v1/messages/${hers.id}/reactions/%F0%9F%91%8D`]);

    const chip = (page: Page, name: string) => row(page, hers.id).getByRole("button", { name });
    await chip(annaPage, "👍 1").waitFor();
    expect(await chip(annaPage, "👍 1").getAttribute("aria-pressed")).toBe("false");
    expect(await chip(borisPage, "👍 1").getAttribute("aria-pressed")).toBe("true");
    await chip(annaPage, "👍 1").click();
    await chip(borisPage, "👍 2").waitFor();
    await chip(annaPage, "👍 2").waitFor();
    expect(await chip(annaPage, "👍 2").getAttribute("aria-pressed")).toBe("true");

    // Anna deletes through the hover menu; nothing changes until the server's event.
    await row(annaPage, hers.id).hover();
    await row(annaPage, hers.id).getByRole("button", { name: "Действия с сообщением" }).click();
    await annaPage.getByRole("menuitem", { name: "Удалить" }).click();
    for (const page of [annaPage, borisPage]) {
      await row(page, hers.id).getByText("Сообщение удалено").waitFor();
      expect(await row(page, hers.id).getByRole("button", { name: /👍/ }).count()).toBe(0);
      expect(await row(page, hers.id).getByRole("button", { name: "Действия с сообщением" }).count()).toBe(0);
      await row(page, hers.id).locator("[data-bubble]").click({ button: "right" });
      await settle(200);
      expect(await page.getByRole("menu").count()).toBe(0);
      await page.keyboard.press("Escape");
    }
  });

  it("brings deletions, edits and reactions made while the page was away once it is back online", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Пропуски" }).id;
    const seed = (body: string) => server.control.seedMessage({ doriId: chat, senderId: boris.id, body }).id;
    const [gone, edited, liked] = [seed("удалю"), seed("исправлю"), seed("лайкнут")];
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, chat, liked);

    server.control.delay("ws:auth", 2500);
    expect(server.control.dropSockets({ userId: anna.id })).toBe(1);
    await page.waitForFunction(() => window.conversationPage.realtime() !== "online");
    expect((await rest(boris.id, "DELETE", `/v1/messages/${gone}`)).status).toBe(204);
    expect((await rest(boris.id, "PATCH", `/v1/messages/${edited}`, { body: "исправлено" })).status).toBe(200);
    expect((await rest(anna.id, "PUT", `/v1/messages/${liked}/reactions/${encodeURIComponent("🔥")}`)).status).toBe(200);
    await settle(300);
    // Still offline: nothing of it is shown yet.
    expect(await row(page, gone).textContent()).toContain("удалю");

    await page.waitForFunction(() => window.conversationPage.realtime() === "online", null, { timeout: 10_000 });
    await row(page, gone).getByText("Сообщение удалено").waitFor();
    await row(page, edited).getByText("исправлено").waitFor();
    expect(await row(page, edited).textContent()).toContain("изм.");
    expect(await row(page, liked).getByRole("button", { name: "🔥 1" }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("forwarding", () => {
  it("sends to three chats in the order chosen and stays; to one chat it opens that chat", async () => {
    const { anna, boris, vera } = people();
    const source = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Источник" }).id;
    const targets = ["Первый", "Второй", "Третий"].map((title) => server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [vera.id], title }).id);
    server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [vera.id] });
    const message = server.control.seedMessage({ doriId: source, senderId: boris.id, body: "Перешли всем" });
    const page = await pageOf(annaBrowser, anna.id);
    const bodies: unknown[] = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/v1/messages/forward")) bodies.push(r.postDataJSON());
    });
    await openChat(page, source, message.id);

    await row(page, message.id).locator("[data-bubble]").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Переслать" }).click();
    const dialog = page.getByRole("dialog", { name: "Переслать" });
    await dialog.getByText("Выберите чаты").waitFor();
    const listed = await dialog.locator("li button span.truncate").allTextContents();
    // The encrypted direct chat with Vera is not offered; archived chats and channels would be.
    expect(listed.map((t) => t.trim()).sort()).toEqual(["Второй", "Источник", "Первый", "Третий"].sort());
    expect(await dialog.getByRole("button", { name: "Переслать", exact: true }).isDisabled()).toBe(true);
    for (const title of ["Второй", "Первый", "Третий"]) await dialog.getByRole("button", { name: title }).click();
    await dialog.getByRole("button", { name: "Переслать в 3 чата" }).click();
    await page.getByText("Сообщение переслано").waitFor();
    await dialog.waitFor({ state: "detached" });
    expect(bodies).toEqual([{ messageIds: [message.id], toDoriIds: [targets[1], targets[0], targets[2]] }]);
    expect(await page.evaluate(() => window.conversationPage.activeDoriId())).toBe(source);
    for (const target of targets) {
      expect(server.control.storedMessages(target).filter((m) => m.body === "Перешли всем")).toEqual([
        expect.objectContaining({ forwardedFrom: { messageId: message.id, senderId: boris.id } }),
      ]);
    }

    // The choice was cleared by the forward; one chat chosen opens it.
    await row(page, message.id).locator("[data-bubble]").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Переслать" }).click();
    expect(await dialog.locator('li button[aria-pressed="true"]').count()).toBe(0);
    await dialog.getByRole("button", { name: "Третий" }).click();
    await dialog.getByRole("button", { name: "Переслать", exact: true }).click();
    await expect.poll(() => page.evaluate(() => window.conversationPage.activeDoriId())).toBe(targets[2]);
    await log(page).getByText("Пересланное сообщение").first().waitFor();
  });
});

describe("what a row shows", () => {
  it("copies a message's text whole, by selection and by its menu", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Копии" }).id;
    const body = "Строка <b>раз</b>\nи два: https://example.org/a?b=1 — конец";
    const message = server.control.seedMessage({ doriId: chat, senderId: boris.id, body });
    const page = await pageOf(annaBrowser, anna.id);
    await annaBrowser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness.url });
    await openChat(page, chat, message.id);
    expect(await row(page, message.id).locator("b").count()).toBe(0);

    await page.evaluate(() => navigator.clipboard.writeText(""));
    await row(page, message.id).locator("[data-selectable]").evaluate((text) => {
      const range = document.createRange();
      range.selectNodeContents(text);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    });
    await page.keyboard.press("Control+C");
    expect((await page.evaluate(() => navigator.clipboard.readText())).trimEnd()).toBe(body);

    await page.evaluate(() => navigator.clipboard.writeText(""));
    await row(page, message.id).locator("[data-bubble]").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Копировать текст" }).click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(body);
  });

  it("shows an encrypted message sent before this device existed as unreadable, and the sender reads it", async () => {
    const { anna, boris } = people();
    const direct = server.control.seedChat({ type: "direct", ownerId: anna.id, memberIds: [boris.id] }).id;
    // Anna's earlier device, with a key this page will never hold.
    const oldKey = randomBytes(32).toString("base64url");
    expect((await rest(anna.id, "PUT", "/v1/keys/device", { deviceId: "anna-old-laptop", publicKey: oldKey })).status).toBe(200);
    const borisPage = await pageOf(borisBrowser, boris.id);
    await borisPage.evaluate((d) => window.conversationPage.send(d, "секрет"), direct);
    await expect.poll(() => server.control.storedMessages(direct).length).toBe(1);
    const [stored] = server.control.storedMessages(direct);
    expect(stored!.body).toBeNull();

    const annaPage = await pageOf(annaBrowser, anna.id);
    await openChat(annaPage, direct, stored!.id);
    await row(annaPage, stored!.id).getByText("Не удалось расшифровать на этом устройстве").waitFor();
    expect(await row(annaPage, stored!.id).locator(".italic").count()).toBe(1);
    await openChat(borisPage, direct, stored!.id);
    await row(borisPage, stored!.id).getByText("секрет").waitFor();
  });

  it("keeps an own row's element when its acknowledgement comes, and only its state changes", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Своё" }).id;
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, chat);
    await page.getByText("Сообщений пока нет").waitFor();
    server.control.delay("ws:message.send", 1_000);
    const clientMsgId = await page.evaluate((d) => window.conversationPage.send(d, "на месте"), chat);
    const pending = row(page, clientMsgId);
    await pending.getByText("на месте").waitFor();
    await pending.evaluate((element) => element.setAttribute("data-drawn-before-ack", ""));
    await expect.poll(() => page.evaluate(() => window.conversationPage.outbox())).toEqual([]);
    const stored = server.control.storedMessages(chat).find((message) => message.clientMsgId === clientMsgId);
    const sent = row(page, stored!.id);
    await sent.locator('[data-status]:not([data-status="pending"])').first().waitFor();
    // The same element, not a new one drawn under the server's id.
    expect(await sent.getAttribute("data-drawn-before-ack")).toBe("");
    expect(await log(page).locator("[data-message-row]").count()).toBe(1);
  });

  it("gives a channel post the outbox gave up on no state and the usual menu, whose delete discards it", async () => {
    const { anna, boris } = people();
    const channel = server.control.seedChat({ type: "channel", ownerId: anna.id, memberIds: [boris.id], title: "Канал" }).id;
    const page = await pageOf(annaBrowser, anna.id);
    await openChat(page, channel);
    await page.getByText("Сообщений пока нет").waitFor();
    server.control.failNext("ws:message.send", { kind: "status", status: 422, code: "validation_failed", message: "нет" });
    const clientMsgId = await page.evaluate((d) => window.conversationPage.send(d, "пост"), channel);
    await expect.poll(() => page.evaluate(() => window.conversationPage.outbox())).toEqual([{ clientMsgId, status: "failed" }]);
    const unsent = row(page, clientMsgId);
    await unsent.getByText("пост").waitFor();
    // A post belongs to the channel: no clock, no retry link, no ticks, the channel's name above it.
    expect(await unsent.getByRole("img").count()).toBe(0);
    expect(await unsent.getByRole("button", { name: "Не отправлено — повторить" }).count()).toBe(0);
    await unsent.getByText("Канал").waitFor();
    await unsent.hover();
    await unsent.getByRole("button", { name: "Действия с сообщением" }).click();
    await page.getByRole("menuitem", { name: "Удалить" }).click();
    await unsent.waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => window.conversationPage.outbox())).toEqual([]);
    expect(server.control.storedMessages(channel).filter((m) => m.kind === "text")).toEqual([]);
  });

  it("keeps what is loaded when an older page fails, and loads it on retry", async () => {
    const { anna, boris } = people();
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Сбой" }).id;
    const ids = server.control.seedHistory(chat, [boris.id], 100);
    const page = await pageOf(annaBrowser, anna.id);
    await page.setViewportSize({ width: 1000, height: 5000 });
    server.control.failNext("chats.history", { kind: "status", status: 500, code: "internal", message: "boom" }, 100);
    // The first page gets through; every older one fails until the switch is cleared.
    const firstPage = (url: URL) => url.pathname === `/v1/chats/${chat}/messages` && !url.searchParams.has("before");
    await page.route(firstPage, async (route) => {
      server.control.clearSwitches();
      const response = await route.fetch();
      server.control.failNext("chats.history", { kind: "status", status: 500, code: "internal", message: "boom" }, 100);
      await route.fulfill({ response });
    });
    await openChat(page, chat, ids.at(-1));
    await log(page).getByRole("alert").getByText("Что-то пошло не так").waitFor({ timeout: 15_000 });
    expect(await log(page).locator("[data-message-row]").count()).toBe(50);
    await row(page, ids.at(-1)!).waitFor();

    server.control.clearSwitches();
    await log(page).getByRole("button", { name: "Повторить" }).click();
    await row(page, ids[0]!).waitFor();
    expect(await log(page).getByRole("alert").count()).toBe(0);
  });
});
