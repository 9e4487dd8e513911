import { randomBytes } from "node:crypto";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Attachment, Message } from "@vexo/shared";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { launchChromium, type KitBrowser } from "../kit/support/browser";
import { expectReference } from "../kit/support/reference-image";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import type { FileSpec, MediaPageConfig, UploadRequest } from "./support/media-window";
import "./support/media-window";

// The attachment views and uploads in Chromium, over the page's own media code and the browser
// platform, against the development server: files go up through presigned uploads, come back
// through download URLs and are drawn as the message bubble draws them. The looks are kept as
// reference images (VEXO_UPDATE_REFERENCE=1 writes them anew).

const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/media");

let server: DevServer;
let pages: HarnessServer;
let browser: KitBrowser;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  pages = await startHarness(join(here, "page"), "media-page", { appConfig: true });
  // Fake capture devices that ask nobody; the microphone plays a second of silence, then a
  // second of tone, over and over.
  await mkdir(artifactsDir, { recursive: true });
  const microphone = join(artifactsDir, "microphone.wav");
  await writeFile(microphone, Buffer.from(wav(2, 440, 48_000, 1), "base64"));
  browser = await launchChromium([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-audio-capture=${microphone}`,
  ]);
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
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

/** Anna signed in on a fresh page, Boris with a registered device key, and a chat of the two. */
async function setUp(chat: "group" | "direct" = "group", autoDownload = true) {
  serial += 1;
  transfersBefore = server.control.storageTransfers().length;
  const anna = server.control.seedUser({ phone: `+7912${String(5_100_000 + serial * 2)}`, displayName: "Анна" });
  const boris = server.control.seedUser({ phone: `+7912${String(5_100_001 + serial * 2)}`, displayName: "Борис" });
  const borisToken = server.control.signIn(boris.id, { deviceId: "boris-laptop" }).tokens.accessToken;
  const borisKey = await rest(borisToken, "PUT", "/v1/keys/device", { deviceId: "boris-laptop", publicKey: randomBytes(32).toString("base64url") });
  const doriId = server.control.seedChat({ type: chat, ownerId: anna.id, memberIds: [boris.id], title: "вложения" }).id;
  const config: MediaPageConfig = {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    tokens: server.control.signIn(anna.id).tokens,
    me: anna,
    dbName: `vexo-media-${serial}`,
    deviceId: `anna-device-${serial}`,
  };
  const page = await browser.newPage({ width: 900, height: 1400, reducedMotion: true });
  open.push(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(pages.origin + "/");
  await page.waitForFunction(() => window.mediaReady === true);
  await page.evaluate((on) => window.mediaPage.setAutoDownload(on), autoDownload);
  await page.evaluate((c) => window.mediaPage.start(c), config);
  return { page, anna, boris, borisToken, borisKeyId: (borisKey as { id: string }).id, doriId, config };
}

async function rest(token: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(server.url + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body !== undefined ? { "Content-Type": "application/json" } : {}) },
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
  });
  const text = await response.text();
  if (response.status >= 400) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text === "" ? undefined : JSON.parse(text);
}

const upload = (page: Page, request: UploadRequest) => page.evaluate((r) => window.mediaPage.upload(r), request);

/** Uploads each message's files and sends them, one message each, in order; then draws the chat. */
async function post(page: Page, doriId: string, messages: UploadRequest[][]) {
  for (const requests of messages) {
    const files = [];
    for (const request of requests) files.push((await upload(page, request)).file);
    await page.evaluate(({ doriId, files }) => window.mediaPage.send(doriId, files), { doriId, files });
  }
  expect(await page.evaluate((d) => window.mediaPage.show(d), doriId)).toBe(messages.length);
}

const message = (page: Page, index: number) => page.locator("[data-message-id]").nth(index);

const picture = (name: string, width: number, height: number, bands = ["#5b3fe0", "#2cc5a0", "#ffa24c"]): FileSpec => ({
  type: "picture",
  name,
  width,
  height,
  bands,
});

/** A mono 16-bit WAV of a tone, after `silent` seconds of silence: something every engine plays. */
function wav(seconds: number, hz = 440, rate = 8000, silent = 0): string {
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(44 + samples * 2);
  data.write("RIFF", 0);
  data.writeUInt32LE(36 + samples * 2, 4);
  data.write("WAVEfmt ", 8);
  data.writeUInt32LE(16, 16);
  data.writeUInt16LE(1, 20);
  data.writeUInt16LE(1, 22);
  data.writeUInt32LE(rate, 24);
  data.writeUInt32LE(rate * 2, 28);
  data.writeUInt16LE(2, 32);
  data.writeUInt16LE(16, 34);
  data.write("data", 36);
  data.writeUInt32LE(samples * 2, 40);
  for (let i = Math.round(silent * rate); i < samples; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 8000), 44 + i * 2);
  return data.toString("base64");
}

const voice = (name: string, durationMs: number, levels?: number[]): UploadRequest => ({
  file: { type: "bytes", name, mime: "audio/wav", base64: wav(durationMs / 1000) },
  encrypted: false,
  note: { kind: "voice", durationMs, ...(levels ? { levels } : {}) },
});

/** Downloads from the store since the test's set-up. */
let transfersBefore = 0;
const downloads = () => server.control.storageTransfers().slice(transfersBefore).filter((t) => t.method === "GET");

async function imagesSettled(page: Page) {
  await page.waitForFunction(() =>
    [...document.querySelectorAll('[data-testid="image-tile"]')].every(
      (tile) => tile.querySelector("img")?.complete === true || tile.querySelector('[aria-label="Не удалось загрузить"]') !== null,
    ),
  );
}

describe("the image grid", () => {
  it("draws one picture by its clamped aspect ratio and several as two columns of squares", async () => {
    const { page, doriId } = await setUp();
    const undecodable: UploadRequest = { file: { type: "bytes", name: "битая.png", mime: "image/png", base64: Buffer.from("not a png").toString("base64") }, encrypted: false };
    await post(page, doriId, [
      [{ file: picture("панорама.png", 4000, 1000), encrypted: false }],
      [{ file: picture("портрет.png", 500, 1000), encrypted: false }],
      [undecodable],
      [1, 2, 3].map((i) => ({ file: picture(`кадр-${i}.png`, 300, 300, [["#ff7aa8", "#4f7bff", "#2cc5a0"][i - 1]!]), encrypted: false })),
    ]);
    await imagesSettled(page);

    const boxes = async (index: number) => {
      const tiles = message(page, index).getByTestId("image-tile");
      const found = [];
      for (let i = 0; i < (await tiles.count()); i++) found.push((await tiles.nth(i).boundingBox())!);
      return found;
    };
    const [wide] = await boxes(0);
    const [tall] = await boxes(1);
    const [unknown] = await boxes(2);
    expect([wide!.width, wide!.height]).toEqual([360, 180]);
    expect([tall!.width, tall!.height]).toEqual([360, 600]);
    expect([unknown!.width, unknown!.height]).toEqual([360, 270]);
    const grid = await boxes(3);
    expect(grid).toHaveLength(3);
    for (const box of grid) expect([box.width, box.height]).toEqual([158, 158]);
    expect(grid[1]!.x).toBeGreaterThan(grid[0]!.x);
    expect(grid[2]!.x).toBe(grid[0]!.x);
    expect(grid[2]!.y).toBeGreaterThan(grid[0]!.y);
    await expect(message(page, 2).getByLabel("Не удалось загрузить").count()).resolves.toBe(1);

    // A loaded tile opens the whole picture.
    await message(page, 0).getByRole("button", { name: "Открыть изображение панорама.png" }).click();
    const viewer = page.getByRole("dialog", { name: "Изображение" });
    await viewer.waitFor();
    expect(await viewer.locator("img").evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight])).toEqual([4000, 1000]);
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });

    await expectReference(await page.getByTestId("conversation").screenshot({ animations: "disabled" }), referenceDir, "image-grid", artifactsDir);
  });

  it("shows an encrypted chat's own picture, sealed in the store, with its lock", async () => {
    const { page, doriId } = await setUp("direct");
    await post(page, doriId, [[{ file: picture("секрет.png", 800, 400), encrypted: true }]]);
    await imagesSettled(page);
    const tile = message(page, 0).getByRole("button", { name: "Открыть изображение секрет.png" });
    expect(await tile.getByLabel("Зашифровано").count()).toBe(1);
    expect(await tile.locator("img").evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight])).toEqual([800, 400]);
    const box = (await tile.boundingBox())!;
    expect([box.width, box.height]).toEqual([360, 180]);
  });
});

describe("note players", () => {
  it("draws voice notes with their waveform and plays one note or video at a time", async () => {
    const { page, doriId } = await setUp();
    await post(page, doriId, [
      [voice("voice-a.wav", 2000)],
      [voice("voice-b.wav", 3000, Array.from({ length: 120 }, (_, i) => Math.abs(Math.sin(i / 9))))],
      [{ file: { type: "video", name: "clip.webm", ms: 1500 }, encrypted: false }],
    ]);
    const bars = (index: number) => message(page, index).getByRole("slider", { name: "Позиция" }).locator("span");
    // The players' module may still be on its way, frames of the same size standing in.
    await expect.poll(() => bars(0).count()).toBe(48);
    expect(await bars(1).count()).toBe(64);
    expect(await message(page, 0).getByTestId("voice-clock").textContent()).toBe("0:02");
    // Notes load as soon as they are shown while auto-download is on; the video waits for a tap.
    await page.waitForFunction(() => [...document.querySelectorAll("audio")].every((a) => a.src.startsWith("blob:")));
    expect(downloads()).toHaveLength(2);
    await expectReference(
      await page.getByTestId("conversation").screenshot({ animations: "disabled" }),
      referenceDir,
      "voice-notes",
      artifactsDir,
    );

    // The speed chosen while paused applies when playback starts.
    await message(page, 0).getByRole("button", { name: "Скорость воспроизведения" }).click();
    await message(page, 0).getByRole("button", { name: "Скорость воспроизведения" }).click();
    expect(await message(page, 0).getByRole("button", { name: "Скорость воспроизведения" }).textContent()).toBe("2×");
    await message(page, 0).getByRole("button", { name: "Слушать" }).click();
    await message(page, 0).getByRole("button", { name: "Пауза" }).waitFor();
    let media = await page.evaluate(() => window.mediaPage.media());
    expect(media.map((m) => [m.tag, m.paused])).toEqual([["audio", false], ["audio", true]]);
    expect(media[0]!.playbackRate).toBe(2);

    await message(page, 1).getByRole("button", { name: "Слушать" }).click();
    await message(page, 1).getByRole("button", { name: "Пауза" }).waitFor();
    media = await page.evaluate(() => window.mediaPage.media());
    expect(media.map((m) => m.paused)).toEqual([true, false]);
    await message(page, 0).getByRole("button", { name: "Слушать" }).waitFor();

    // A video starts playing once loaded and pauses the note.
    await message(page, 2).getByRole("button", { name: "Видео clip.webm" }).click();
    await page.waitForFunction(() => {
      const video = document.querySelector("video");
      return video !== null && !video.paused;
    });
    media = await page.evaluate(() => window.mediaPage.media());
    expect(media.map((m) => [m.tag, m.paused])).toEqual([["audio", true], ["audio", true], ["video", false]]);
    expect(downloads()).toHaveLength(3);
  });

  it("loads nothing before the first tap with auto-download off, then plays with one download", async () => {
    const { page, doriId } = await setUp("group", false);
    await post(page, doriId, [
      [voice("voice.wav", 2000)],
      [{ file: { type: "video", name: "кружок.webm", ms: 1200 }, encrypted: false, note: { kind: "video_note", durationMs: 1200 } }],
    ]);
    await page.waitForTimeout(300);
    expect(downloads()).toEqual([]);

    await message(page, 0).getByRole("button", { name: "Слушать" }).click();
    await message(page, 0).getByRole("button", { name: "Пауза" }).waitFor();
    expect(downloads()).toHaveLength(1);

    // A video note loads on its tap and plays with sound from the start, pausing the voice note.
    await message(page, 1).getByRole("button", { name: "Видеосообщение" }).click();
    await page.waitForFunction(() => {
      const video = document.querySelector("video");
      return video !== null && !video.paused && !video.muted;
    });
    const media = await page.evaluate(() => window.mediaPage.media());
    expect(media.map((m) => [m.tag, m.paused, m.muted])).toEqual([["audio", true, false], ["video", false, false]]);
    expect(downloads()).toHaveLength(2);
  });
});

describe("file cards", () => {
  it("saves a file under its name, and shows an encrypted one without its key as locked", async () => {
    const { page, doriId, boris, borisToken, borisKeyId } = await setUp("direct");
    const content = Buffer.from("%PDF-1.7\nотчёт за квартал\n%%EOF");
    await post(page, doriId, [[{ file: { type: "bytes", name: "отчёт.pdf", mime: "application/pdf", base64: content.toString("base64") }, encrypted: true }]]);

    // Boris sends a sealed file whose envelope this device cannot open.
    const sealed = randomBytes(5000);
    const presigned = (await rest(borisToken, "POST", "/v1/attachments/presign", { fileName: "file", mime: "application/octet-stream", size: sealed.length, encrypted: true })) as {
      id: string;
      uploadUrl: string;
      headers: Record<string, string>;
    };
    await fetch(presigned.uploadUrl, { method: "PUT", headers: presigned.headers, body: sealed });
    await rest(borisToken, "POST", `/v1/attachments/${presigned.id}/complete`);
    const keys = (await rest(borisToken, "GET", `/v1/chats/${doriId}/devices/keys`)) as { devices: { id: string; userId: string }[] };
    const envelopes = keys.devices.map((key) => ({
      recipientDeviceId: key.id,
      senderDeviceId: borisKeyId,
      ciphertext: randomBytes(64).toString("base64url"),
      nonce: randomBytes(24).toString("base64url"),
    }));
    await rest(borisToken, "POST", `/v1/chats/${doriId}/messages`, { clientMsgId: crypto.randomUUID(), attachmentIds: [presigned.id], envelopes });
    expect(boris.id).toBeTruthy();
    expect(await page.evaluate((d) => window.mediaPage.show(d), doriId)).toBe(2);

    const own = message(page, 0).getByTestId("file-card");
    expect(await own.textContent()).toBe(`отчёт.pdf${content.length} Б`);
    const locked = message(page, 1).getByTestId("file-card");
    expect(await locked.textContent()).toBe("file4.9 КБ");
    expect(await locked.getByLabel("Зашифровано").count()).toBe(1);
    await expectReference(await page.getByTestId("conversation").screenshot({ animations: "disabled" }), referenceDir, "file-cards", artifactsDir);

    const [download] = await Promise.all([page.waitForEvent("download"), own.click()]);
    expect(download.suggestedFilename()).toBe("отчёт.pdf");
    expect(await readFile((await download.path())!)).toEqual(content);

    const before = downloads().length;
    await locked.click();
    await page.getByText("Не удалось скачать файл").waitFor();
    expect(downloads()).toHaveLength(before);
  });
});

describe("uploads from the browser", () => {
  it("reports progress up to the whole file and stores the bytes as sent", async () => {
    const { page } = await setUp();
    const bytes = randomBytes(3 * 1024 * 1024);
    const { file, progress } = await upload(page, { file: { type: "bytes", name: "архив.bin", mime: "application/octet-stream", base64: bytes.toString("base64") }, encrypted: false });
    expect(progress.length).toBeGreaterThan(0);
    expect(progress.at(-1)).toBe(1);
    expect([...progress].sort((a, b) => a - b)).toEqual(progress);
    expect((await server.control.attachmentBytes(file.attachmentId)).equals(bytes)).toBe(true);
  });

  it("refuses a stalled or failed store upload with the platform's error", async () => {
    const { page } = await setUp();
    server.control.failNext("storage.put", { kind: "status", status: 403, code: "forbidden", message: "AccessDenied" });
    const failure = await page.evaluate(() =>
      window.mediaPage.upload({ file: { type: "bytes", name: "a.txt", mime: "text/plain", base64: "YWJj" }, encrypted: false }).then(
        () => "uploaded",
        (error: Error) => error.message,
      ),
    );
    expect(failure).toBe("upload failed: HTTP 403");
  });

  it("makes the avatar the picture's centred square at 512 pixels, transparency on white", async () => {
    const { page, anna } = await setUp();
    // 1000 × 600 in five bands of 200: only the middle 600 (green) remains.
    const me = await page.evaluate(
      (spec) => window.mediaPage.uploadAvatar(spec),
      picture("я.png", 1000, 600, ["#ff0000", "#00c000", "#00c000", "#00c000", "#0000ff"]),
    );
    expect(me.id).toBe(anna.id);
    const corners: [number, number][] = [[2, 2], [509, 2], [2, 509], [509, 509], [256, 256]];
    const cropped = await page.evaluate(({ url, corners }) => window.mediaPage.pixels(url, corners), { url: me.avatarUrl!, corners });
    expect([cropped.width, cropped.height]).toEqual([512, 512]);
    for (const [r, g, b] of cropped.rgba) expect(r! < 40 && g! > 150 && b! < 40, `green, not ${[r, g, b]}`).toBe(true);

    const clear = await page.evaluate((spec) => window.mediaPage.uploadAvatar(spec), picture("прозрачный.png", 300, 300, ["transparent"]));
    const white = await page.evaluate(({ url }) => window.mediaPage.pixels(url, [[10, 10], [256, 256]]), { url: clear.avatarUrl! });
    for (const [r, g, b] of white.rgba) expect(Math.min(r!, g!, b!), `white, not ${[r, g, b]}`).toBeGreaterThan(245);
    // The browser build shows the image at its own address.
    expect(await page.evaluate((url) => window.mediaPage.mediaSrc(url), clear.avatarUrl!)).toBe(clear.avatarUrl);
  });
});

describe("note recording", () => {
  const VOICE = "Записать голосовое (нажмите ещё раз, чтобы отправить)";
  const history = async (token: string, doriId: string) =>
    ((await rest(token, "GET", `/v1/chats/${doriId}/messages?limit=50`)) as { items: Message[] }).items;
  const uploads = () => server.control.storageTransfers().slice(transfersBefore).filter((t) => t.method === "PUT");

  /** Opens the recording bar from the record button and waits until it records. */
  async function startRecording(page: Page, button: string) {
    await page.getByRole("button", { name: button }).click();
    await page.locator('button[aria-label="Отправить запись"]:enabled').waitFor();
  }
  const barClosed = (page: Page) => page.getByTestId("note-recorder").waitFor({ state: "detached" });

  it("sends a recorded voice note with its waveform; the peer gets it and it plays with one download", async () => {
    const { page, doriId, borisToken } = await setUp();
    await page.evaluate((d) => window.mediaPage.composeNotes(d), doriId);
    await startRecording(page, VOICE);
    // Past the first second of silence and into the tone.
    await page.getByTestId("note-clock").filter({ hasText: "0:02" }).waitFor();
    await page.getByRole("button", { name: "Отправить запись" }).click();
    await barClosed(page);

    await expect.poll(async () => (await history(borisToken, doriId)).length, { timeout: 20_000 }).toBe(1);
    const [sent] = await history(borisToken, doriId);
    expect(sent!.body ?? "").toBe("");
    const note = sent!.attachments[0] as Attachment;
    expect(note).toMatchObject({ kind: "voice", mime: "audio/webm", encrypted: false });
    expect(note.fileName).toMatch(/^voice-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.webm$/);
    expect(note.durationMs).toBeGreaterThanOrEqual(1500);
    expect(note.durationMs).toBeLessThan(10_000);
    // 64 levels in time order: the silence first, the tone's full height later.
    const levels = [...Buffer.from(note.waveform!, "base64")];
    expect([note.waveform!.length, levels.length]).toEqual([88, 64]);
    expect(levels[0]).toBeLessThan(40);
    expect(Math.max(...levels)).toBe(255);
    expect(levels.indexOf(255)).toBeGreaterThan(16);

    expect(await page.evaluate((d) => window.mediaPage.show(d), doriId)).toBe(1);
    const bars = message(page, 0).getByRole("slider", { name: "Позиция" }).locator("span");
    // The players' module may still be on its way, a frame of the same size standing in.
    await expect.poll(() => bars.count()).toBe(64);
    await page.waitForFunction(() => document.querySelector("audio")?.src.startsWith("blob:") === true);
    await message(page, 0).getByRole("button", { name: "Слушать" }).click();
    await page.waitForFunction(() => {
      const audio = document.querySelector("audio");
      return audio !== null && !audio.paused && audio.currentTime > 0;
    });
    expect(uploads()).toHaveLength(1);
    expect(downloads()).toHaveLength(1);
  });

  it("drops a recording under 600 ms as too short and sends nothing", async () => {
    const { page, doriId, borisToken } = await setUp();
    await page.evaluate((d) => window.mediaPage.composeNotes(d), doriId);
    await page.getByRole("button", { name: VOICE }).click();
    // Sent from inside the page 300 ms after recording began: past the recorder's first piece of
    // data (every 250 ms; an empty file is another refusal) and short of 600 ms, which a round
    // trip of the test driver on a busy machine could outlast by itself.
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          const press = () => {
            const send = document.querySelector<HTMLButtonElement>('button[aria-label="Отправить запись"]:enabled');
            if (send === null) return requestAnimationFrame(press);
            setTimeout(() => {
              send.click();
              done();
            }, 300);
          };
          press();
        }),
    );
    await page.getByText("Слишком короткая запись").waitFor();
    await barClosed(page);
    expect(uploads()).toEqual([]);
    expect(await history(borisToken, doriId)).toEqual([]);
  });

  it("says so when the microphone is refused", async () => {
    const { page, doriId } = await setUp();
    // The fake capture UI grants every request whatever the site's permission says, so the
    // refusal is the one Chromium gives a denied site.
    await page.evaluate(() => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException("Permission denied", "NotAllowedError"));
    });
    await page.evaluate((d) => window.mediaPage.composeNotes(d), doriId);
    await page.getByRole("button", { name: VOICE }).click();
    await page.getByText("Нет доступа к микрофону или камере. Разрешите его в настройках системы").waitFor();
    await barClosed(page);
    expect(await page.getByRole("button", { name: VOICE }).count()).toBe(1);
  });

  it("keeps video-note mode over a reload and sends a video note by itself at one minute", async () => {
    const { page, doriId, borisToken, config } = await setUp();
    await page.evaluate((d) => window.mediaPage.composeNotes(d), doriId);
    await page.getByRole("button", { name: "Переключить на видеосообщение" }).click();
    await page.reload();
    await page.waitForFunction(() => window.mediaReady === true);
    await page.evaluate((c) => window.mediaPage.start(c), config);
    await page.evaluate((d) => window.mediaPage.composeNotes(d), doriId);
    await page.getByRole("button", { name: "Переключить на голосовое" }).waitFor();

    await page.clock.install();
    await startRecording(page, "Записать видеосообщение");
    await page.getByText("Запись видеосообщения").waitFor();
    expect(await page.locator("video").evaluate((video: HTMLVideoElement) => video.srcObject instanceof MediaStream)).toBe(true);
    // A moment of real recording, then the rest of the minute at once.
    await page.getByTestId("note-clock").filter({ hasText: "0:02" }).waitFor();
    await page.clock.fastForward("00:58");
    await barClosed(page);

    await expect.poll(async () => (await history(borisToken, doriId)).length, { timeout: 20_000 }).toBe(1);
    const note = (await history(borisToken, doriId))[0]!.attachments[0] as Attachment;
    expect(note).toMatchObject({ kind: "video_note", mime: "video/webm", durationMs: 60_000, waveform: null });
    expect(note.fileName).toMatch(/^video-note-.*\.webm$/);
    expect(note.size).toBeGreaterThan(0);
  });
});
