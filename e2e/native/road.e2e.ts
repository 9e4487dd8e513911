// The main road with one of the two people in the desktop host: Anna writes from the host's
// composer in an encrypted direct chat, Boris answers from Chromium; her file goes up through
// net_upload, his picture comes down to her through net_download, and he saves her file.
import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { bubble, openChat, PNG, seedPerson, signIn, write, type Person } from "../road/support/road";
import { serveBuild, type StaticBuild } from "../session/support/static-build";
import { launchChromium, type Chromium } from "../web/support/chromium";
import { expectReference } from "../kit/support/reference-image";
import { signInHostPage, until } from "./support/conversation";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";
import { steadyForShot } from "./support/signed-in-host";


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
  await waitForBridge(host.session);
  boris = await borisBrowser.context.newPage();
  await signIn(boris, build.origin, server, borisUser);
  await signInHostPage(host, server, server.control.signIn(annaUser.id).tokens.refreshToken);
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

const hostShows = (text: string, timeoutMs?: number) =>
  until(
    host.session,
    `return [...document.querySelectorAll('[role="log"] [id^="msg-"]')].some((row) => row.textContent.includes(arguments[0]));`,
    [text],
    timeoutMs,
  );

describe("the main road with the desktop host", () => {
  it("Anna in the host and Boris in Chromium exchange text and files in an encrypted chat", async () => {
    const chat = server.control.seedChat({ type: "direct", ownerId: annaUser.id, memberIds: [borisUser.id] }).id;
    await boris.reload();
    await openChat(boris, "Анна");
    await host.session.execute("location.reload();");
    await waitForBridge(host.session);
    await until(
      host.session,
      `const b = [...document.querySelectorAll('[aria-label="Список чатов"] button')].find((b) => b.textContent.includes("Борис"));
       b?.click();
       return !!b && document.querySelector('textarea[aria-label="Текст сообщения"]') !== null;`,
    );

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
  }, 180_000);
});
