// The main road with one of the two people in the desktop host: Anna finds Boris in the host's
// new-chat dialog and writes from its composer in an encrypted direct chat, Boris answers from
// Chromium; her file goes up through net_upload, his picture comes down to her through
// net_download, and he saves her file. She answers, edits and reacts from the host, and what she
// writes while the host's network is down goes out once when it is back.
import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { bubble, chatIdIn, fromMenu, historyIds, openChat, PNG, seedPerson, signIn, write, type Person } from "../road/support/road";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { expectReference } from "../kit/support/reference-image";
import { signInHostPage, until } from "./support/conversation";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";
import { steadyForShot } from "./support/signed-in-host";
import { waitFor } from "./support/wait-for";
import type { ElementRef } from "./support/webdriver";

const referenceDir = join(import.meta.dirname, "reference");
const artifactsDir = resolve(import.meta.dirname, "../.artifacts/native");

let server: DevServer;
let build: StaticBuild;
let host: RunningHost;
let borisBrowser: Chromium;
let boris: Page;
let annaUser: Person;
let borisUser: Person;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  server.control.setOtpDelivery({ sms: true, telegram: false, mode: "console" });
  const seed = (phone: string, displayName: string, username: string) => seedPerson(server, phone, displayName, username);
  annaUser = seed("+79160000201", "Анна", "anna_host");
  borisUser = seed("+79160000202", "Борис", "boris_web");
  [build, borisBrowser, host] = await Promise.all([
    serveBuild(server.url),
    launchChromium({ viewport: { width: 1000, height: 700 }, locale: "ru-RU", timezoneId: "UTC" }),
    // The host's picture of a still page needs compositing (see layout.e2e.ts): software GL here.
    launchHost({ env: { VEXO_RENDERING: "gpu" } }),
  ]);
  boris = await borisBrowser.context.newPage();
  // Each signs in on their own side at once: under load either takes seconds.
  await Promise.all([
    signIn(boris, build.origin, server, borisUser),
    (async () => {
      await waitForBridge(host.session);
      await signInHostPage(host, server, server.control.signIn(annaUser.id).tokens.refreshToken);
    })(),
  ]);
});

afterAll(async () => {
  await host?.stop();
  await borisBrowser?.close();
  await build?.close();
  expect(server?.control.serverBugs() ?? []).toEqual([]);
  await server?.close();
});

/** Types into the host's composer as the keyboard would, Enter included. */
async function hostWrites(text: string): Promise<void> {
  const field = await host.session.findElement('textarea[aria-label="Текст сообщения"]');
  await host.session.sendKeys(field, `${text}\uE007`);
}

const ROWS = `[...document.querySelectorAll('[role="log"] [id^="msg-"]')]`;

const hostShows = (text: string, timeoutMs?: number) =>
  until(host.session, `return ${ROWS}.some((row) => row.textContent.includes(arguments[0]));`, [text], timeoutMs);

/** An element of the host's page found by a script, once it is there. */
const hostElement = (script: string, args: unknown[] = []) => until(host.session, script, args) as Promise<ElementRef>;

/** The control named `label` in the host's row of the message that reads `text`. */
const inHostRow = (text: string, label: string) =>
  hostElement(`return ${ROWS}.find((row) => row.textContent.includes(arguments[0]))?.querySelector('[aria-label="' + arguments[1] + '"]') ?? null;`, [text, label]);

/**
 * A row's hover action, once the pointer rests on the row: until then the row draws plain
 * stand-ins for its actions, which the real ones replace as the pointer comes in.
 */
async function hostRowAction(text: string, label: string): Promise<ElementRef> {
  const centre = (await until(
    host.session,
    `const row = ${ROWS}.find((row) => row.textContent.includes(arguments[0]));
     if (!row) return null;
     row.scrollIntoView({ block: "center" });
     const box = row.getBoundingClientRect();
     return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`,
    [text],
  )) as [number, number];
  await host.session.movePointer(...centre);
  return hostElement(
    `const row = ${ROWS}.find((row) => row.textContent.includes(arguments[0]));
     const action = row?.querySelector('[aria-label="' + arguments[1] + '"]');
     return action && action.querySelector("svg") ? action : null;`,
    [text, label],
  );
}

const hostRealtime = () => host.session.execute(`return document.querySelector('[data-testid="app-shell"]')?.dataset.realtime ?? null;`);

/** The ids of the rows the host's history shows, sorted. */
const hostHistoryIds = async () => ((await host.session.execute(`return ${ROWS}.map((row) => row.id.slice("msg-".length));`)) as string[]).sort();

describe("the main road with the desktop host", () => {
  it("Anna in the host and Boris in Chromium start a chat and exchange text, files, a reply, an edit and a reaction, through a network drop", async () => {
    // Anna finds Boris by his user name in the host's new-chat dialog, typing as a user would;
    // the chat opens for her and turns up in Boris's list by itself.
    await host.session.click(await host.session.findElement('button[aria-label="Новый чат"]'));
    const search = await hostElement(`return document.querySelector('[role="dialog"] input[aria-label="Поиск людей"]');`);
    await host.session.sendKeys(search, `@${borisUser.username}`);
    await host.session.click(
      await hostElement(`return [...document.querySelectorAll('[role="dialog"] [aria-label="Найденные люди"] button')].find((b) => b.textContent.endsWith(arguments[0])) ?? null;`, [
        `@${borisUser.username}`,
      ]),
    );
    const chat = (await until(
      host.session,
      `return document.querySelector('[role="dialog"]') === null && document.querySelector('textarea[aria-label="Текст сообщения"]') !== null
         ? document.querySelector('[aria-label="Список чатов"] button[aria-current="true"]')?.dataset.chatId ?? null : null;`,
    )) as string;
    // The pointer leaves the history, so no row shows its hover actions in the picture below.
    await host.session.movePointer(1, 1);
    await openChat(boris, "Анна");
    expect(await chatIdIn(boris, "Анна")).toBe(chat);

    await hostWrites("Привет из приложения");
    await bubble(boris, "Привет из приложения").waitFor();
    await write(boris, "Привет из браузера");
    await hostShows("Привет из браузера");

    // A file pasted into the host's composer is sealed and goes up through net_upload.
    const report = randomBytes(40_000);
    await host.session.execute(
      `const [base64] = arguments;
       const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
       const data = new DataTransfer();
       data.items.add(new File([bytes], "отчёт.bin", { type: "application/octet-stream" }));
       document.querySelector('textarea[aria-label="Текст сообщения"]').dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
      [report.toString("base64")],
    );
    await until(host.session, `return document.querySelector('[aria-label="Вложения"] [data-state="ready"]') !== null;`);
    await hostWrites("Файл");
    const received = bubble(boris, "Файл");
    await received.getByTestId("file-card").waitFor();
    const [download] = await Promise.all([boris.waitForEvent("download"), received.getByTestId("file-card").click()]);
    expect((await readFile((await download.path())!)).equals(report)).toBe(true);
    const [sentFile] = server.control.storedMessages(chat).at(-1)?.attachmentIds ?? [];
    expect((await server.control.attachmentBytes(sentFile!)).length).toBe(report.length + 16);

    // Boris's picture reaches the host through net_download and is shown opened.
    await boris.getByTestId("composer-files").setInputFiles([{ name: "dot.png", mimeType: "image/png", buffer: PNG }]);
    await boris.getByRole("list", { name: "Вложения" }).locator('[data-state="ready"]').waitFor();
    await write(boris, "Картинка");
    await hostShows("Картинка");
    await until(
      host.session,
      `const image = document.querySelector('[aria-label="Открыть изображение dot.png"] img');
       return image !== null && image.src.startsWith("blob:") && image.complete && image.naturalWidth === 2;`,
    );
    const picture = server.control.storedMessages(chat).at(-1)?.attachmentIds ?? [];
    expect(picture).toHaveLength(1);
    expect(server.control.storageTransfers().filter((t) => t.method === "GET").length).toBeGreaterThanOrEqual(2);

    // Times and avatar colours change from run to run, and the engine smooths the upscaled 2×2
    // picture differently from one paint to the next (its pixels are checked above); everything
    // else is the reference.
    await host.session.execute(
      `const style = document.createElement("style");
       style.textContent = 'time, [data-part="time"] { visibility: hidden } span[style*="linear-gradient"] { background: #8c88a0 !important; } textarea { caret-color: transparent } [aria-label^="Открыть изображение"] img { visibility: hidden }';
       document.head.append(style);
       document.activeElement?.blur();`,
    );
    // The picture fades in once decoded: the shot waits for every animation to end.
    await until(host.session, `return document.getAnimations().every((a) => a.playState !== "running");`);
    await steadyForShot(host.session);
    await expectReference(await host.session.screenshot(), referenceDir, "road-host-light", artifactsDir);

    // Anna answers Boris from the host; the quote names him and the server links the two.
    await host.session.click(await hostRowAction("Привет из браузера", "Ответить"));
    await until(host.session, `return document.body.innerText.includes("Ответ Борис");`);
    await hostWrites("Отвечаю из приложения");
    const reply = bubble(boris, "Отвечаю из приложения");
    await reply.waitFor();
    expect(await reply.innerText()).toContain("Борис");
    // Stored in order: her greeting, his, her file, his picture, her answer.
    const answered = server.control.storedMessages(chat);
    expect(answered.at(-1)?.replyToId).toBe(answered[1]?.id);

    // She edits it from the keyboard: Arrow Up in the empty field, then the end of the text.
    const field = await host.session.findElement('textarea[aria-label="Текст сообщения"]');
    await host.session.sendKeys(field, "\uE013");
    await until(host.session, `return document.body.innerText.includes("Редактирование") && arguments[0].value === "Отвечаю из приложения";`, [field]);
    await host.session.sendKeys(field, "\uE010!\uE007");
    await bubble(boris, "Отвечаю из приложения!").waitFor();
    expect(server.control.storedMessages(chat).at(-1)?.editedAt).not.toBeNull();

    // Boris likes it, the host shows his reaction, and Anna adds hers with a click on it.
    await fromMenu(boris, bubble(boris, "Отвечаю из приложения!"), { role: "menuitemcheckbox", name: "Реакция 👍" });
    await host.session.click(await inHostRow("Отвечаю из приложения!", "👍 1"));
    await bubble(boris, "Отвечаю из приложения!").getByRole("button", { name: "👍 2" }).waitFor();

    // The host's network drops: its realtime leaves `online`, and what Anna writes meanwhile
    // waits in the outbox, goes nowhere, and goes out once the network is back.
    const before = server.control.storedMessages(chat).length;
    server.control.cutNetwork(annaUser.id);
    await until(host.session, `return document.querySelector('[data-testid="app-shell"]:not([data-realtime="online"])') !== null;`);
    await hostWrites("Пока без сети");
    await inHostRow("Пока без сети", "отправляется");
    // The outbox has tried and met the dead network (sealing asks for the chat's device keys
    // first), so the message truly waits rather than being slow to leave.
    await waitFor("the outbox's attempt cut off", () =>
      server.control.stoppedCalls(annaUser.id).some((operation) => operation === "keys.forDori" || operation === "chats.send") || undefined,
    );
    expect(server.control.storedMessages(chat)).toHaveLength(before);
    expect(await hostRealtime()).not.toBe("online");
    server.control.restoreNetwork(annaUser.id);
    // The socket comes back at its next attempt, however far its back-off has grown meanwhile.
    await until(host.session, `return document.querySelector('[data-testid="app-shell"][data-realtime="online"]') !== null;`, [], 30_000);
    await bubble(boris, "Пока без сети").waitFor({ timeout: 15_000 });
    await until(host.session, `return document.querySelector('[role="log"] [aria-label="отправляется"]') === null;`, [], 15_000);

    // One message each, sent once, and the same rows on both sides: the server's own ids.
    const storedIds = server.control.storedMessages(chat).map((m) => m.id);
    expect(storedIds).toHaveLength(before + 1);
    await expect.poll(() => hostHistoryIds()).toEqual([...storedIds].sort());
    await expect.poll(() => historyIds(boris)).toEqual([...storedIds].sort());
    expect(await host.session.execute(`return ${ROWS}.filter((row) => row.textContent.includes("Пока без сети")).length;`)).toBe(1);
  }, 180_000);
});
