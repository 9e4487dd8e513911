import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { Relay } from "../session/support/relay";
import { launchChromium, type Chromium } from "../web/support/chromium";
import type { OutboxPageConfig } from "./support/outbox-window";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import "./support/outbox-window";

// The outbox in Chromium over the real IndexedDB, against the development server behind a
// relay that the tests stop and start as a network that comes and goes. What the server stored
// is read back from its own history: one message per clientMsgId is the point of every case.

let server: DevServer;
let relay: Relay;
let pages: HarnessServer;
let chromium: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  relay = new Relay(Number(new URL(server.url).port));
  await relay.start();
  pages = await startHarness(fileURLToPath(new URL("./page", import.meta.url)), "outbox-page");
  chromium = await launchChromium();
});

afterAll(async () => {
  await chromium?.close();
  await pages?.close();
  await relay?.stop();
  await server?.close();
});

const open: Page[] = [];
const pageErrors: string[] = [];
afterEach(async () => {
  for (const page of open.splice(0)) await page.close();
  expect(pageErrors.splice(0)).toEqual([]);
  server.control.clearSwitches();
  await relay.stop();
  await relay.start();
  expect(server.control.serverBugs()).toEqual([]);
});

let serial = 0;

/** A signed-in account with a group to write to, and the page's settings for it. */
function account(ackTimeoutMs = 5_000) {
  serial += 1;
  const me = server.control.seedUser({ phone: `+7912${String(4_100_000 + serial * 2)}`, displayName: "Анна" });
  const peer = server.control.seedUser({ phone: `+7912${String(4_100_001 + serial * 2)}`, displayName: "Борис" });
  const { tokens } = server.control.signIn(me.id);
  const dori = server.control.seedChat({ type: "group", ownerId: me.id, memberIds: [peer.id], title: "outbox" }).id;
  const api = `http://127.0.0.1:${relay.port}`;
  const config: OutboxPageConfig = {
    apiUrl: api,
    wsUrl: `${api.replace("http", "ws")}/v1/ws`,
    accessToken: tokens.accessToken,
    meId: me.id,
    dbName: `vexo-chat-outbox-${serial}`,
    ackTimeoutMs,
  };
  return { me, peer, dori, config };
}

async function openPage(config: OutboxPageConfig, page?: Page): Promise<Page> {
  if (!page) {
    page = await chromium.context.newPage();
    open.push(page);
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(pages.origin + "/");
  }
  await page.waitForFunction(() => window.outboxReady === true);
  await page.evaluate((c) => window.outboxPage.start(c), config);
  return page;
}

const enqueue = (page: Page, doriId: string, body: string) =>
  page.evaluate(({ doriId, body }) => window.outboxPage.enqueue(doriId, body), { doriId, body });

/** Every clientMsgId the server holds in the chat, oldest first. */
async function history(config: OutboxPageConfig, doriId: string): Promise<string[]> {
  const response = await fetch(`${server.url}/v1/chats/${doriId}/messages?limit=100`, {
    headers: { Authorization: `Bearer ${config.accessToken}`, Accept: "application/json" },
  });
  expect(response.status).toBe(200);
  const page = (await response.json()) as { items: { clientMsgId: string | null }[] };
  return page.items.map((m) => m.clientMsgId ?? "").reverse();
}

async function online(page: Page) {
  await page.waitForFunction(
    () => {
      window.outboxPage.reconnect();
      return window.outboxPage.status() === "online";
    },
    null,
    { polling: 100, timeout: 10_000 },
  );
}

/** Until the store is empty and the table holds nothing either. */
async function drained(page: Page) {
  await expect
    .poll(() => page.evaluate(async () => window.outboxPage.items().length + (await window.outboxPage.table()).length), {
      interval: 50,
      timeout: 30_000,
    })
    .toBe(0);
}

const statuses = (page: Page) => page.evaluate(async () => (await window.outboxPage.table()).map((i) => i.status));
const attempts = (page: Page) => page.evaluate(() => window.outboxPage.attempts().map((a) => a.clientMsgId));

describe("outbox in the browser", () => {
  it("keeps messages queued while the server is unreachable and sends each once when it returns", async () => {
    const { dori, config } = account();
    await relay.stop();
    const page = await openPage(config);
    const ids = [await enqueue(page, dori, "раз"), await enqueue(page, dori, "два"), await enqueue(page, dori, "три")];
    // Every try goes by REST and fails as a network error, which leaves the queue as it was.
    await page.waitForFunction(() => window.outboxPage.attempts().length >= 1);
    await expect.poll(() => statuses(page)).toEqual(["pending", "pending", "pending"]);
    expect(await page.evaluate(() => window.outboxPage.attempts().every((a) => a.via === "rest"))).toBe(true);
    expect(await history(config, dori)).toEqual([]);

    await relay.start();
    await online(page);
    await drained(page);
    expect(await history(config, dori)).toEqual(ids);
    expect(await page.evaluate(() => window.outboxPage.sent())).toEqual(ids);
  });

  it.each([
    { name: "before any try", inFlight: false },
    { name: "while the first one was on its way", inFlight: true },
  ])("sends each message once after a reload $name", async ({ inFlight }) => {
    const { dori, config } = account();
    if (!inFlight) await relay.stop();
    const page = await openPage(config);
    if (inFlight) {
      await online(page);
      server.control.delay("ws:message.send", 1_500);
    }
    const ids = [await enqueue(page, dori, "до перезагрузки"), await enqueue(page, dori, "и ещё")];
    if (inFlight) {
      await page.waitForFunction(() => window.outboxPage.attempts().length === 1);
      expect(await statuses(page)).toEqual(["sending", "pending"]);
      await relay.stop();
    } else {
      await expect.poll(() => statuses(page)).toEqual(["pending", "pending"]);
    }

    await page.reload();
    server.control.clearSwitches();
    await openPage(config, page);
    // The queue came back from IndexedDB; a send cut off by the reload is pending again.
    await expect.poll(() => page.evaluate(() => window.outboxPage.items().map((i) => [i.clientMsgId, i.status]))).toEqual(
      ids.map((id) => [id, "pending"]),
    );
    expect(await history(config, dori)).toEqual([]);
    await relay.start();
    await online(page);
    await drained(page);
    expect(await history(config, dori)).toEqual(ids);
  });

  it.each([
    { name: "its echo settles it", resend: false },
    { name: "it was sent again before the server answered", resend: true },
  ])("stores a message acknowledged after the wait once: $name", async ({ resend }) => {
    const { dori, config } = account(300);
    const page = await openPage(config);
    await online(page);
    server.control.delay("ws:message.send", 1_000);
    const id = await enqueue(page, dori, "медленно");
    // The wait ran out: the item is pending again, and nothing flushes by itself.
    await page.waitForFunction(
      () => window.outboxPage.attempts().length === 1 && window.outboxPage.items()[0]?.status === "pending",
    );
    // The same clientMsgId again, while the server still works on the first frame.
    if (resend) await page.evaluate(() => window.outboxPage.flush());
    server.control.clearSwitches();
    await drained(page);
    // Let the server work through whatever is still on the socket.
    await page.waitForTimeout(300);
    expect(await history(config, dori)).toEqual([id]);
    expect(await attempts(page)).toEqual(resend ? [id, id] : [id]);
    expect(await page.evaluate(() => window.outboxPage.sent())).toEqual([]);
  });

  it("marks a refused message failed with the server's text and sends the others", async () => {
    const { me, peer, dori, config } = account();
    // A channel where the account only reads: the server refuses its posts.
    const channel = server.control.seedChat({ type: "channel", ownerId: peer.id, memberIds: [me.id], title: "news" }).id;
    const page = await openPage(config);
    await online(page);
    const first = await enqueue(page, dori, "первое");
    const refused = await enqueue(page, channel, "в канал");
    const last = await enqueue(page, dori, "последнее");
    await page.waitForFunction(() => window.outboxPage.sent().length === 2 && window.outboxPage.items().length === 1);

    const left = await page.evaluate(async () => ({ store: window.outboxPage.items(), table: await window.outboxPage.table() }));
    expect(left.table).toEqual(left.store);
    expect(left.table).toEqual([
      expect.objectContaining({ clientMsgId: refused, status: "failed", error: "only owners and admins post in a channel" }),
    ]);
    expect(await history(config, dori)).toEqual([first, last]);
    expect(await attempts(page)).toEqual([first, refused, last]);
  });

  it("never sends a message discarded during a flush", async () => {
    const { dori, config } = account();
    const page = await openPage(config);
    await online(page);
    server.control.delay("ws:message.send", 600);
    const first = await enqueue(page, dori, "первое");
    const dropped = await enqueue(page, dori, "передумал");
    const last = await enqueue(page, dori, "последнее");
    await page.waitForFunction(() => window.outboxPage.attempts().length === 1);
    await page.evaluate((id) => window.outboxPage.discard(id), dropped);
    expect(await page.evaluate(() => window.outboxPage.items().map((i) => i.body))).toEqual(["первое", "последнее"]);
    server.control.clearSwitches();
    await drained(page);

    // Discarded at once, before its delivery got past saving it as `sending`.
    const instant = await page.evaluate((doriId) => window.outboxPage.enqueueAndDiscard(doriId, "сразу удалено"), dori);
    await page.waitForTimeout(300);
    expect(await page.evaluate(async () => (await window.outboxPage.table()).length)).toBe(0);

    expect(await history(config, dori)).toEqual([first, last]);
    expect(await attempts(page)).toEqual([first, last]);
    expect(await attempts(page)).not.toContain(instant);
  });
});
