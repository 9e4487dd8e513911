import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { storeSession } from "../session/support/store-session";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { launchChromium, type Chromium } from "../web/support/chromium";

// Incoming calls on the real road: the page's own build in Chromium, signed in against the
// development server, rung by a peer that calls over REST. No media server runs here, so an
// answered call fails at the media connection; the server must still hear that the user left.

let server: DevServer;
let build: StaticBuild;
let chromium: Chromium;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  build = await serveBuild(server.url);
  chromium = await launchChromium({ viewport: { width: 1000, height: 700 }, locale: "ru-RU" });
});

afterAll(async () => {
  await chromium?.close();
  await build?.close();
  await server?.close();
});

/** Records the frequency of every oscillator the page starts. */
const RECORD_OSCILLATORS = `
  window.__frequencies = [];
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const oscillator = create.call(this);
    const set = oscillator.frequency.setValueAtTime.bind(oscillator.frequency);
    oscillator.frequency.setValueAtTime = (value, at) => { window.__frequencies.push(value); return set(value, at); };
    return oscillator;
  };`;

async function signedInPage(phone: string, name: string, username: string) {
  const me = server.control.seedUser({ phone, displayName: name, username });
  const peer = server.control.seedUser({ phone: phone.replace(/.$/, "9"), displayName: "Борис", username: `${username}_peer` });
  const chat = server.control.seedChat({ type: "direct", ownerId: peer.id, memberIds: [me.id] });
  const { tokens } = server.control.signIn(me.id);
  const caller = server.control.signIn(peer.id).tokens.accessToken;
  const page = await chromium.context.newPage();
  await page.addInitScript(RECORD_OSCILLATORS);
  await page.goto(build.origin + "/");
  await storeSession(page, tokens.refreshToken, server.url);
  await page.reload();
  await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });
  return { me, peer, chat, page, caller };
}

async function ring(doriId: string, token: string, kind: "audio" | "video") {
  const response = await fetch(`${server.url}/v1/chats/${doriId}/call`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ kind }),
  });
  expect(response.status).toBe(200);
}

const frequencies = (page: Page) => page.evaluate(() => (window as unknown as { __frequencies: number[] }).__frequencies);

describe("an incoming call in the browser build", () => {
  it("rings with the card and the ringtone; declining tells the server, which ends the direct call", async () => {
    const { chat, page, caller } = await signedInPage("+79120000301", "Анна", "anna_calls");
    await ring(chat.id, caller, "video");
    const card = page.getByRole("alertdialog", { name: "Видеозвонок: Борис" });
    await card.waitFor({ timeout: 10_000 });
    await expect.poll(() => frequencies(page)).toEqual(expect.arrayContaining([880, 1174.66]));
    // While it rings here the chat offers no banner, but the call buttons stay.
    const header = page.locator(`[data-testid="call-header"][data-dori="${chat.id}"]`);
    await header.getByRole("button", { name: "Аудиозвонок" }).waitFor();
    expect(await header.getByTestId("ongoing-call").count()).toBe(0);

    await card.getByRole("button", { name: "Отклонить" }).click();
    await card.waitFor({ state: "detached" });
    await expect.poll(() => server.control.runningCall(chat.id)).toBeNull();
    expect(JSON.parse(server.control.storedMessages(chat.id).at(-1)!.body!)).toEqual({ action: "call", kind: "video", durationSec: 0, missed: true });
    await expect.poll(() => page.locator('[data-testid="call-header"]').count()).toBe(0);
    expect(server.control.serverBugs()).toEqual([]);
    await page.close();
  });

  it("answering reaches for the media server; its failure is shown and the server hears the user left", async () => {
    const { chat, page, caller } = await signedInPage("+79120000311", "Вера", "vera_calls");
    const media: string[] = [];
    page.on("websocket", (socket) => media.push(socket.url()));
    await ring(chat.id, caller, "audio");
    const card = page.getByRole("alertdialog", { name: "Звонок: Борис" });
    await card.getByRole("button", { name: "Ответить", exact: true }).click();
    await page.getByText("Что-то пошло не так").waitFor({ timeout: 30_000 });
    expect(media.some((url) => url.startsWith(`${server.url.replace("http", "ws")}/media/rtc`))).toBe(true);
    // The join was accepted, so the leave followed and the direct call is over for both sides.
    await expect.poll(() => server.control.runningCall(chat.id)).toBeNull();
    const record = JSON.parse(server.control.storedMessages(chat.id).at(-1)!.body!) as { missed: boolean };
    expect(record.missed).toBe(false);
    // Gone, or on its way out (an exiting screen is inert).
    await expect.poll(() => page.locator('[data-testid="full-call"]:not([inert])').count()).toBe(0);
    await page.close();
  });
});
