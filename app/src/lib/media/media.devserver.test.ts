// @vitest-environment node
// libsodium checks inputs against its own realm's Uint8Array, and the uploads go to a real
// development server; nothing here needs a DOM.
import { resolveObjectURL } from "node:buffer";
import { QueryClient } from "@tanstack/react-query";
import { ATTACHMENT_MAX_BYTES, AVATAR_MAX_BYTES, type Attachment } from "@vexo/shared";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import type { DevServer } from "../../../../devserver/src/server";
import { LocalDb, type OutboxFile } from "@/db";
import { createE2ee, decryptFile } from "@/e2ee";
import { ApiClient, createApi } from "@/lib/api";
import { ApiError, humanError } from "@/lib/api-error";
import { createServices, ME_KEY, type Services } from "@/lib/services";
import { fetchHttp, fetchTransfers, memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import type { HttpRequest, Platform } from "@/platform";
import { useOutbox } from "@/stores/outbox";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { pageAvatarServices } from "./avatar-services";
import { createMedia, type MediaDeps } from "./media";

type Account = ReturnType<typeof seededAccount>;

const initialSession = useSession.getState();
let running: Services | undefined;
afterEach(() => {
  running?.realtime.stop();
  running = undefined;
  useSession.setState(initialSession, true);
  useRealtime.setState({ status: "idle" });
  useOutbox.getState().load([]);
});

const PDF = new TextEncoder().encode("%PDF-1.7\nсодержимое отчёта\n%%EOF");
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4, 5, 6, 7, 8]);

/** The bytes and type behind a blob URL the media code made. */
async function blobAt(url: string): Promise<{ bytes: Uint8Array; type: string }> {
  const blob = resolveObjectURL(url);
  if (!blob) throw new Error(`no blob at ${url}`);
  return { bytes: new Uint8Array(await blob.arrayBuffer()), type: blob.type };
}

/** One user's REST client and transfers against the server, and the media code over them. */
function client(server: DevServer, account: Account, kind: Platform["kind"] = "web", deps: Partial<MediaDeps> = {}) {
  const requests: HttpRequest[] = [];
  const http = new ApiClient(server.url, fetchHttp({ offline: false, requests }));
  http.setTokenProvider({ getAccessToken: async () => account.token, onUnauthorized: async () => null });
  const api = createApi(http);
  const transfers = fetchTransfers();
  const media = createMedia({ platform: { kind, upload: transfers.upload, download: transfers.download }, api, ...deps });
  return { api, media, requests, transfers: transfers.log, account };
}

const fixedSize = (width: number, height: number) => ({ imageSize: async () => ({ width, height }) });

/** The server's record of an upload, as a message would carry it. */
async function recordOf(c: ReturnType<typeof client>, id: string): Promise<Attachment> {
  return (await c.api.attachments.complete(id))!;
}

describe("uploadAttachment", () => {
  it("uploads a plain file that a member of the chat downloads byte for byte", async () => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"));
    const boris = client(server, seededAccount(server, "Борис"));
    const chat = server.control.seedChat({ type: "group", title: "отчёты", ownerId: anna.account.me.id, memberIds: [boris.account.me.id] });

    const file = await anna.media.uploadAttachment(new File([PDF], "отчёт.pdf", { type: "application/pdf" }), false);
    expect(file).toEqual({ attachmentId: expect.any(String), name: "отчёт.pdf", mime: "application/pdf", size: PDF.length, kind: "file" });
    expect(new Uint8Array(await server.control.attachmentBytes(file.attachmentId))).toEqual(PDF);
    // The presigned content type went with the bytes.
    expect(anna.transfers.uploads).toEqual([{ url: expect.stringContaining("/storage/"), headers: { "Content-Type": "application/pdf" }, size: PDF.length }]);

    const sent = (await anna.api.chats.send(chat.id, { clientMsgId: crypto.randomUUID(), body: "отчёт", attachmentIds: [file.attachmentId] }))!;
    const [attachment] = (await boris.api.chats.history(chat.id))!.items.find((m) => m.id === sent.id)!.attachments;
    const opened = await blobAt(await boris.media.attachmentUrl(attachment!));
    expect(opened).toEqual({ bytes: PDF, type: "application/pdf" });
  });

  it.each<{
    what: string;
    file: () => File;
    encrypted: boolean;
    note?: { kind: "voice" | "video_note"; durationMs: number; waveform?: string };
    deps?: Partial<MediaDeps>;
    presigned: Partial<Attachment>;
    descriptor: Partial<OutboxFile>;
    absent?: (keyof OutboxFile)[];
  }>([
    {
      what: "a file without type or name",
      file: () => new File([PDF], ""),
      encrypted: false,
      presigned: { fileName: "file", mime: "application/octet-stream", kind: "file", size: PDF.length },
      descriptor: { name: "file", mime: "application/octet-stream", kind: "file" },
    },
    {
      what: "a picture with its decoded size",
      file: () => new File([PNG], "кот.png", { type: "image/png" }),
      encrypted: false,
      deps: fixedSize(640, 480),
      presigned: { fileName: "кот.png", mime: "image/png", kind: "image", width: 640, height: 480, encrypted: false },
      descriptor: { kind: "image", width: 640, height: 480 },
    },
    {
      what: "a picture that cannot be decoded",
      file: () => new File([PNG], "битый.png", { type: "image/png" }),
      encrypted: false,
      deps: { imageSize: async () => undefined },
      presigned: { kind: "image", width: null, height: null },
      descriptor: { kind: "image" },
      absent: ["width", "height"],
    },
    {
      what: "a video by its type",
      file: () => new File([PNG], "clip.mp4", { type: "video/mp4" }),
      encrypted: false,
      presigned: { kind: "video", mime: "video/mp4" },
      descriptor: { kind: "video" },
    },
    {
      what: "a voice note in a plain chat",
      file: () => new File([PNG], "voice.webm", { type: "audio/webm" }),
      encrypted: false,
      note: { kind: "voice", durationMs: 4200, waveform: "AAAA" },
      presigned: { kind: "voice", durationMs: 4200, waveform: "AAAA" },
      descriptor: { kind: "voice", durationMs: 4200, waveform: "AAAA" },
    },
    {
      what: "a video note in a plain chat",
      file: () => new File([PNG], "video-note.webm", { type: "video/webm" }),
      encrypted: false,
      note: { kind: "video_note", durationMs: 9000 },
      presigned: { kind: "video_note", durationMs: 9000, waveform: null },
      descriptor: { kind: "video_note", durationMs: 9000 },
      absent: ["waveform"],
    },
    {
      what: "a sealed picture, under a neutral name and type",
      file: () => new File([PNG], "паспорт.png", { type: "image/png" }),
      encrypted: true,
      deps: fixedSize(1200, 900),
      presigned: { fileName: "file", mime: "application/octet-stream", kind: "image", width: null, height: null, encrypted: true, size: PNG.length + 16 },
      descriptor: { name: "паспорт.png", mime: "image/png", kind: "image", width: 1200, height: 900, size: PNG.length },
    },
    {
      what: "a sealed voice note, its length and waveform inside the message only",
      file: () => new File([PNG], "voice.ogg", { type: "audio/ogg" }),
      encrypted: true,
      note: { kind: "voice", durationMs: 4200, waveform: "AAAA" },
      presigned: { kind: "voice", durationMs: null, waveform: null, encrypted: true },
      descriptor: { kind: "voice", durationMs: 4200, waveform: "AAAA", mime: "audio/ogg" },
    },
  ])("presigns $what", async ({ file, encrypted, note, deps, presigned, descriptor, absent = [] }) => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"), "web", deps);
    const uploaded = await anna.media.uploadAttachment(file(), encrypted, undefined, note);
    expect(await recordOf(anna, uploaded.attachmentId)).toMatchObject(presigned);
    expect(uploaded).toMatchObject(descriptor);
    for (const key of absent) expect(uploaded).not.toHaveProperty(key);
    expect(uploaded.key !== undefined && uploaded.nonce !== undefined).toBe(encrypted);
  });

  it("hands the progress callback to the platform's upload", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const { api } = client(server, account);
    const transfers = fetchTransfers();
    const upload = vi.fn(transfers.upload);
    const media = createMedia({ platform: { kind: "web", upload, download: transfers.download }, api });
    const onProgress = vi.fn();
    await media.uploadAttachment(new File([PDF], "a.pdf", { type: "application/pdf" }), false, onProgress);
    expect(upload).toHaveBeenCalledWith(expect.any(String), PDF, { "Content-Type": "application/pdf" }, onProgress);
  });

  it("uploads nothing when the presign is refused by the size limit", async () => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"));
    const big = new File([new Uint8Array(ATTACHMENT_MAX_BYTES + 1)], "big.bin");
    const failure = await anna.media.uploadAttachment(big, false).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 400, code: "validation_failed" });
    expect(anna.transfers.uploads).toEqual([]);
    expect(server.control.storageTransfers()).toEqual([]);
  }, 30_000);

  it("fails with the store's refusal and leaves the upload unconfirmed", async () => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"));
    server.control.failNext("storage.put", { kind: "status", status: 503, code: "internal", message: "SlowDown" });
    await expect(anna.media.uploadAttachment(new File([PDF], "a.pdf"), false)).rejects.toThrow("upload failed: HTTP 503");
    expect(anna.requests.map((r) => new URL(r.url).pathname)).toEqual(["/v1/attachments/presign"]);
  });
});

describe("an encrypted chat's files", () => {
  /** Boris's device: its own keys registered, able to open what is sealed for it. */
  async function device(server: DevServer, account: Account) {
    const c = client(server, account);
    const e2ee = createE2ee({
      api: c.api,
      store: memoryStore().store,
      db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
      deviceId: () => "boris-laptop",
    });
    await e2ee.init();
    return { ...c, e2ee };
  }

  /** Anna's whole page, signed in: its outbox seals what it sends. */
  async function page(server: DevServer, account: Account) {
    const host = testPlatform(memoryStore().store);
    const queryClient = new QueryClient();
    const services = createServices(host.platform, queryClient, {
      apiUrl: server.url,
      wsUrl: server.wsUrl,
      db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
      deviceId: () => "anna-laptop",
      binding: memoryBinding(null),
      random: () => 0,
    });
    running = services;
    await services.completeSignIn({ tokens: account.tokens, user: account.me, isNewUser: false, needsOnboarding: false });
    const media = createMedia({ platform: host.platform, api: services.api, ...fixedSize(2, 1) });
    return { services, media, queryClient, transfers: host.transfers };
  }

  it("stores ciphertext that the peer's device opens to the same bytes", async () => {
    const server = await startTestServer();
    const annaAccount = seededAccount(server, "Анна");
    const borisAccount = seededAccount(server, "Борис");
    const boris = await device(server, borisAccount);
    const anna = await page(server, annaAccount);
    const chat = (await anna.services.api.chats.create({ type: "direct", userId: borisAccount.me.id }))!;
    expect(chat.isE2ee).toBe(true);

    const file = await anna.media.uploadAttachment(new File([PNG], "секрет.png", { type: "image/png" }), true);
    const stored = new Uint8Array(await server.control.attachmentBytes(file.attachmentId));
    expect(stored.length).toBe(PNG.length + 16);
    expect(stored.subarray(0, PNG.length)).not.toEqual(PNG);
    expect(decryptFile(stored, { key: file.key!, nonce: file.nonce! })).toEqual(PNG);

    await anna.services.outbox.enqueue(chat.id, "", { files: [file] });
    const message = await vi.waitFor(
      async () => {
        const found = (await boris.api.chats.history(chat.id))!.items[0];
        expect(found?.attachments).toHaveLength(1);
        return found!;
      },
      { timeout: 5000 },
    );
    expect(message.attachments[0]).toMatchObject({ fileName: "file", mime: "application/octet-stream", encrypted: true, kind: "image" });

    // Without the key nothing is downloaded; with the one the message carries, the same bytes.
    await expect(boris.media.attachmentUrl(message.attachments[0]!)).rejects.toThrow("missing file key");
    expect(boris.transfers.downloads).toEqual([]);
    await boris.e2ee.open(message);
    const secret = boris.e2ee.fileSecret(file.attachmentId);
    expect(secret).toEqual(file);
    const opened = await blobAt(await boris.media.attachmentUrl(message.attachments[0]!, secret));
    expect(opened).toEqual({ bytes: PNG, type: "image/png" });
  });

  it("fails to open a file with the wrong key", async () => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"));
    const file = await anna.media.uploadAttachment(new File([PDF], "a.pdf"), true);
    const other = await anna.media.uploadAttachment(new File([PDF], "b.pdf"), true);
    const record = await recordOf(anna, file.attachmentId);
    await expect(anna.media.attachmentUrl(record, { ...file, key: other.key! })).rejects.toThrow(/cannot be decrypted/);
  });
});

describe("attachmentUrl", () => {
  it("makes one address request and one download for simultaneous callers, and loads afresh after a failure", async () => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"));
    const file = await anna.media.uploadAttachment(new File([PDF], "a.pdf", { type: "application/pdf" }), false);
    const record = await recordOf(anna, file.attachmentId);
    const addressRequests = () => anna.requests.filter((r) => r.url.endsWith(`/v1/attachments/${record.id}/url`)).length;

    server.control.failNext("storage.get", { kind: "status", status: 500, code: "internal", message: "InternalError" });
    const failing = [anna.media.attachmentUrl(record), anna.media.attachmentUrl(record)];
    await expect(Promise.all(failing)).rejects.toThrow("download failed: HTTP 500");
    expect([addressRequests(), anna.transfers.downloads.length]).toEqual([1, 1]);

    const [first, second] = await Promise.all([anna.media.attachmentUrl(record), anna.media.attachmentUrl(record)]);
    expect(first).toBe(second);
    expect([addressRequests(), anna.transfers.downloads.length]).toEqual([2, 2]);
    // Cached for the page's life.
    expect(await anna.media.attachmentUrl(record)).toBe(first);
    expect(anna.transfers.downloads).toHaveLength(2);
    expect((await blobAt(first)).bytes).toEqual(PDF);
  });
});

describe("mediaSrc", () => {
  it("gives the browser its URL unchanged and the desktop one cached blob", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const web = client(server, account, "web");
    const native = client(server, account, "native", { avatarJpeg: async () => new Blob([PNG], { type: "image/jpeg" }) });
    const me = await native.media.uploadAvatar(new File([PNG], "me.png", { type: "image/png" }));
    const avatar = me.avatarUrl!;

    expect(await web.media.mediaSrc(avatar)).toBe(avatar);
    expect(web.transfers.downloads).toEqual([]);
    const [a, b] = await Promise.all([native.media.mediaSrc(avatar), native.media.mediaSrc(avatar)]);
    expect(a).toBe(b);
    expect(a.startsWith("blob:")).toBe(true);
    expect(native.transfers.downloads).toEqual([avatar]);
  });
});

describe("uploadAvatar", () => {
  const jpeg = (size: number) => new Blob([new Uint8Array(size).fill(0xd8)], { type: "image/jpeg" });

  it("uploads the square JPEG and answers the account the server stored", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const picked: Blob[] = [];
    const anna = client(server, account, "web", { avatarJpeg: async (picture) => (picked.push(picture), jpeg(1000)) });
    const picture = new File([PNG], "me.png", { type: "image/png" });
    const me = await anna.media.uploadAvatar(picture);
    expect(picked).toEqual([picture]);
    expect(me).toMatchObject({ id: account.me.id, avatarUrl: expect.stringContaining("/storage/") });
    expect(anna.transfers.uploads).toEqual([{ url: expect.any(String), headers: { "Content-Type": "image/jpeg" }, size: 1000 }]);
    expect((await fetch(me.avatarUrl!)).headers.get("content-length")).toBe("1000");
  });

  it.each([
    ["a picture the web view cannot decode", async () => Promise.reject(new Error("The source image cannot be decoded.")), "The source image cannot be decoded."],
    ["a JPEG over the avatar limit", async () => jpeg(AVATAR_MAX_BYTES + 1), "Проверьте введённые данные"],
  ])("fails on %s and uploads nothing", async (_, avatarJpeg, text) => {
    const server = await startTestServer();
    const anna = client(server, seededAccount(server, "Анна"), "web", { avatarJpeg });
    const failure = await anna.media.uploadAvatar(new File([PNG], "me.png")).catch((error: unknown) => error);
    expect(failure instanceof ApiError ? humanError(failure) : (failure as Error).message).toBe(text);
    expect(anna.transfers.uploads).toEqual([]);
  });

  it("feeds the avatar picker's services: the new account lands in the query cache and the session", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const host = testPlatform(memoryStore().store);
    const queryClient = new QueryClient();
    running = createServices(host.platform, queryClient, {
      apiUrl: server.url,
      wsUrl: server.wsUrl,
      db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
      binding: memoryBinding(null),
    });
    await running.completeSignIn({ tokens: account.tokens, user: account.me, isNewUser: false, needsOnboarding: false });
    const media = createMedia({ platform: host.platform, api: running.api, avatarJpeg: async () => jpeg(10) });
    const avatars = pageAvatarServices(media);

    const uploaded = await avatars.uploadAvatar(new File([PNG], "me.png", { type: "image/png" }));
    avatars.applyAccount(uploaded);
    expect(queryClient.getQueryData(ME_KEY)).toMatchObject({ id: account.me.id, avatarUrl: uploaded.avatarUrl });
    expect(useSession.getState().me?.avatarUrl).toBe(uploaded.avatarUrl);

    avatars.applyAccount(await avatars.removeAvatar());
    expect(useSession.getState().me).toMatchObject({ id: account.me.id, avatarUrl: null, displayName: "Анна" });
    expect(avatars.errorText(new ApiError({ status: 0, code: "network", message: "x" }))).toBe("Нет соединения с сервером");
  });
});
