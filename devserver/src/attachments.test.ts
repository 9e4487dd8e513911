import { existsSync } from "node:fs";
import { readdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname } from "node:path";
import { ATTACHMENT_MAX_BYTES, AVATAR_MAX_BYTES, VIDEO_NOTE_MAX_MS, VOICE_NOTE_MAX_MS } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { UPLOAD_URL_TTL_SEC } from "./files/object-store";
import type { DevServer } from "./server";
import { call, seededAccount, startTestServer } from "./testing/harness";

type Account = ReturnType<typeof seededAccount>;

let clientCounter = 0;
const clientMsgId = () => `0190c000-0000-7000-8000-${String(++clientCounter).padStart(12, "0")}`;

const BYTES = new TextEncoder().encode("%PDF-1.7 a small file\n\u0000\u00ff");

async function presign(server: DevServer, who: Account, body: Record<string, unknown>) {
  return call(server, "POST", "/v1/attachments/presign", { token: who.token, body });
}

const put = (url: string, bytes: Uint8Array, headers: Record<string, string>) =>
  fetch(url, { method: "PUT", headers, body: Buffer.from(bytes) });

/** Presign, upload with the presigned headers and complete: the attachment's id. */
async function upload(server: DevServer, who: Account, extra: Record<string, unknown> = {}, bytes = BYTES): Promise<string> {
  const answer = await presign(server, who, { fileName: "отчёт.pdf", mime: "application/pdf", size: bytes.length, ...extra });
  expect(answer.status).toBe(200);
  expect((await put(answer.body.uploadUrl, bytes, answer.body.headers)).status).toBe(200);
  expect((await call(server, "POST", `/v1/attachments/${answer.body.id}/complete`, { token: who.token })).status).toBe(200);
  return answer.body.id as string;
}

async function chatOf(server: DevServer, owner: Account, others: Account[], isE2ee = false) {
  return server.control.seedChat({ type: "group", title: "файлы", ownerId: owner.me.id, memberIds: others.map((o) => o.me.id), isE2ee });
}

describe("attachment uploads", () => {
  it("stores the presigned bytes on disk and hands them back through a download URL", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const answer = await presign(server, anna, { fileName: "отчёт.pdf", mime: "application/pdf", size: BYTES.length, width: 10, height: 20 });
    expect(answer.body).toMatchObject({ headers: { "Content-Type": "application/pdf" }, expiresInSec: UPLOAD_URL_TTL_SEC });
    expect(new URL(answer.body.uploadUrl).origin).toBe(server.url);
    const id = answer.body.id as string;

    // Not usable before the bytes are there.
    const early = await call(server, "POST", `/v1/attachments/${id}/complete`, { token: anna.token });
    expect(early).toMatchObject({ status: 400, body: { error: { code: "validation_failed" } } });

    expect((await put(answer.body.uploadUrl, BYTES, answer.body.headers)).status).toBe(200);
    const completed = await call(server, "POST", `/v1/attachments/${id}/complete`, { token: anna.token });
    expect(completed.body).toEqual({
      id, fileName: "отчёт.pdf", mime: "application/pdf", size: BYTES.length, width: 10, height: 20,
      encrypted: false, kind: "file", durationMs: null, waveform: null,
    });
    expect(new Uint8Array(await server.control.attachmentBytes(id))).toEqual(BYTES);

    const link = await call(server, "GET", `/v1/attachments/${id}/url`, { token: anna.token });
    const download = await fetch(link.body.url);
    expect(download.status).toBe(200);
    expect(download.headers.get("content-type")).toBe("application/pdf");
    expect(new Uint8Array(await download.arrayBuffer())).toEqual(BYTES);
  });

  it("keeps its files in a temporary folder of its own and removes it on close", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    await upload(server, anna);
    expect(dirname(server.files.dir)).toBe(tmpdir());
    expect(await readdir(server.files.dir)).toHaveLength(1);
    await server.close();
    expect(existsSync(server.files.dir)).toBe(false);
  });

  it.each<[string, (url: string) => { url: string; headers: Record<string, string>; bytes?: Uint8Array }, number, string]>([
    ["another content type", (url) => ({ url, headers: { "Content-Type": "text/html" } }), 403, "SignatureDoesNotMatch"],
    ["no content type", (url) => ({ url, headers: {} }), 403, "SignatureDoesNotMatch"],
    ["more bytes than presigned", (url) => ({ url, headers: { "Content-Type": "application/pdf" }, bytes: new Uint8Array(BYTES.length + 1) }), 403, "SignatureDoesNotMatch"],
    ["a forged signature", (url) => ({ url: url.replace(/signature=[^&]+/, "signature=AAAA"), headers: { "Content-Type": "application/pdf" } }), 403, "SignatureDoesNotMatch"],
    ["no signature", (url) => ({ url: url.split("?")[0]!, headers: { "Content-Type": "application/pdf" } }), 403, "AccessDenied"],
    ["another object's key", (url) => ({ url: url.replace(/attachments%2F[^?]+/, "attachments%2Fother"), headers: { "Content-Type": "application/pdf" } }), 403, "SignatureDoesNotMatch"],
  ])("refuses an upload with %s", async (_, change, status, text) => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const answer = await presign(server, anna, { fileName: "a.pdf", mime: "application/pdf", size: BYTES.length });
    const attempt = change(answer.body.uploadUrl);
    const response = await put(attempt.url, attempt.bytes ?? BYTES, attempt.headers);
    expect(response.status).toBe(status);
    expect(await response.text()).toBe(text);
    const complete = await call(server, "POST", `/v1/attachments/${answer.body.id}/complete`, { token: anna.token });
    expect(complete.body.error.code).toBe("validation_failed");
  });

  it("refuses an upload URL once it has expired", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const answer = await presign(server, anna, { fileName: "a.pdf", mime: "application/pdf", size: BYTES.length });
    server.control.advanceClock((UPLOAD_URL_TTL_SEC + 1) * 1000);
    const response = await put(answer.body.uploadUrl, BYTES, answer.body.headers);
    expect([response.status, await response.text()]).toEqual([403, "Request has expired"]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a file over the attachment limit", { size: ATTACHMENT_MAX_BYTES + 1 }],
    ["an empty file", { size: 0 }],
    ["a note longer than an hour", { kind: "voice", durationMs: VOICE_NOTE_MAX_MS + 1 }],
    ["a video note longer than its limit", { kind: "video_note", durationMs: VIDEO_NOTE_MAX_MS + 1 }],
    ["a waveform that is not base64", { kind: "voice", waveform: "не base64" }],
    ["an empty name", { fileName: "" }],
  ])("refuses to presign %s", async (_, change) => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const answer = await presign(server, anna, { fileName: "a.webm", mime: "audio/webm", size: 100, ...change });
    expect(answer).toMatchObject({ status: 400, body: { error: { code: "validation_failed" } } });
  });

  it("presigns the limits themselves", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    for (const body of [
      { fileName: "big.bin", mime: "application/octet-stream", size: ATTACHMENT_MAX_BYTES },
      { fileName: "v.webm", mime: "video/webm", size: 100, kind: "video_note", durationMs: VIDEO_NOTE_MAX_MS },
      { fileName: "a.webm", mime: "audio/webm", size: 100, kind: "voice", durationMs: VOICE_NOTE_MAX_MS, waveform: "A".repeat(86) + "==" },
    ]) {
      expect((await presign(server, anna, body)).status).toBe(200);
    }
  });

  it.each([
    ["image/png", "image"],
    ["video/mp4", "video"],
    ["audio/ogg", "file"],
  ])("takes the kind of a %s from its type when none is given", async (mime, kind) => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const id = await upload(server, anna, { mime, fileName: "x" });
    const answer = await call(server, "POST", `/v1/attachments/${id}/complete`, { token: anna.token });
    expect(answer.body.kind).toBe(kind);
  });

  it("keeps one user's upload from another", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const id = await upload(server, anna);
    for (const [method, path] of [["POST", `/v1/attachments/${id}/complete`], ["GET", `/v1/attachments/${id}/url`]] as const) {
      expect((await call(server, method, path, { token: boris.token })).body.error.code).toBe("not_found");
    }
  });
});

describe("attachments in messages", () => {
  it("go out with the message and open for the chat's members only", async () => {
    const server = await startTestServer();
    const [anna, boris, outsider] = [seededAccount(server, "Анна"), seededAccount(server, "Борис"), seededAccount(server, "Чужой")];
    const chat = await chatOf(server, anna, [boris]);
    const id = await upload(server, anna, { kind: "voice", mime: "audio/webm", durationMs: 1500, waveform: "AAAA" });
    // A note needs no text.
    const sent = await call(server, "POST", `/v1/chats/${chat.id}/messages`, { token: anna.token, body: { clientMsgId: clientMsgId(), attachmentIds: [id] } });
    expect(sent.status).toBe(201);
    expect(sent.body.attachments).toEqual([expect.objectContaining({ id, kind: "voice", durationMs: 1500, waveform: "AAAA" })]);
    const history = await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: boris.token });
    expect(history.body.items[0].attachments.map((a: { id: string }) => a.id)).toEqual([id]);

    const link = await call(server, "GET", `/v1/attachments/${id}/url`, { token: boris.token });
    expect(new Uint8Array(await (await fetch(link.body.url)).arrayBuffer())).toEqual(BYTES);
    expect((await call(server, "GET", `/v1/attachments/${id}/url`, { token: outsider.token })).body.error.code).toBe("not_found");

    await call(server, "DELETE", `/v1/messages/${sent.body.id}`, { token: anna.token });
    expect((await call(server, "GET", `/v1/attachments/${id}/url`, { token: boris.token })).body.error.code).toBe("not_found");
  });

  it.each<[string, (s: DevServer, a: Account) => Promise<{ id: string; e2ee: boolean }>, string]>([
    ["an upload that was not completed", async (s, a) => ({ id: (await presign(s, a, { fileName: "a", mime: "text/plain", size: 3 })).body.id, e2ee: false }), "not_completed"],
    ["a plain file in an encrypted chat", async (s, a) => ({ id: await upload(s, a), e2ee: true }), "encryption_mismatch"],
    ["a sealed file in a plain chat", async (s, a) => ({ id: await upload(s, a, { encrypted: true }), e2ee: false }), "encryption_mismatch"],
  ])("refuses %s", async (_, make, reason) => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const { id, e2ee } = await make(server, anna);
    const chat = await chatOf(server, anna, [boris], e2ee);
    const body = e2ee
      ? { envelopes: [] as unknown[] }
      : { body: "смотри" };
    const sent = await call(server, "POST", `/v1/chats/${chat.id}/messages`, { token: anna.token, body: { clientMsgId: clientMsgId(), attachmentIds: [id], ...body } });
    expect(sent).toMatchObject({ status: 400, body: { error: { code: "validation_failed", details: [{ message: reason }] } } });
  });

  it("refuses an attachment sent once already, or another user's", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const chat = await chatOf(server, anna, [boris]);
    const id = await upload(server, anna);
    const send = (who: Account) =>
      call(server, "POST", `/v1/chats/${chat.id}/messages`, { token: who.token, body: { clientMsgId: clientMsgId(), attachmentIds: [id] } });
    expect((await send(anna)).status).toBe(201);
    expect((await send(anna)).body.error.details).toEqual([{ path: ["attachmentIds", 0], message: "already_sent" }]);
    expect((await send(boris)).body.error.code).toBe("not_found");
  });
});

describe("avatars", () => {
  it("uploads, sets, serves publicly and removes the account's picture", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
    const answer = await call(server, "POST", "/v1/me/avatar/presign", { token: anna.token, body: { mime: "image/jpeg", size: jpeg.length } });
    expect(answer.body.headers).toEqual({ "Content-Type": "image/jpeg" });
    const objectUrl = answer.body.uploadUrl.split("?")[0];
    expect((await put(answer.body.uploadUrl, jpeg, answer.body.headers)).status).toBe(200);
    // Not public before it is the account's avatar.
    expect((await fetch(objectUrl)).status).toBe(403);

    const me = await call(server, "POST", "/v1/me/avatar", { token: anna.token, body: { key: answer.body.id } });
    expect(me.body.avatarUrl).toBe(objectUrl);
    const image = await fetch(me.body.avatarUrl);
    expect([image.status, image.headers.get("content-type")]).toEqual([200, "image/jpeg"]);
    expect(new Uint8Array(await image.arrayBuffer())).toEqual(jpeg);

    const removed = await call(server, "DELETE", "/v1/me/avatar", { token: anna.token });
    expect(removed.body.avatarUrl).toBeNull();
  });

  it.each<[string, Record<string, unknown>]>([
    ["a type avatars do not take", { mime: "image/bmp", size: 10 }],
    ["a picture over the avatar limit", { mime: "image/png", size: AVATAR_MAX_BYTES + 1 }],
  ])("refuses to presign %s", async (_, body) => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    expect((await call(server, "POST", "/v1/me/avatar/presign", { token: anna.token, body })).body.error.code).toBe("validation_failed");
  });

  it("refuses a key that was not uploaded or belongs to another account", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const presigned = await call(server, "POST", "/v1/me/avatar/presign", { token: anna.token, body: { mime: "image/png", size: 3 } });
    const set = (who: Account) => call(server, "POST", "/v1/me/avatar", { token: who.token, body: { key: presigned.body.id } });
    expect((await set(anna)).body.error.details).toEqual([{ path: ["key"], message: "not_uploaded" }]);
    await put(presigned.body.uploadUrl, new Uint8Array(3), presigned.body.headers);
    expect((await set(boris)).body.error.code).toBe("validation_failed");
    expect((await set(anna)).status).toBe(200);
  });
});
