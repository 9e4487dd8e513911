// Attachments in the desktop window: the page's own media code, run in the host's page, uploads
// to and downloads from the development server's store through the host's transfer commands.
import { randomBytes } from "node:crypto";
import { resolve } from "node:path";
import type { Attachment, PresignResponse } from "@vexo/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { OutboxFile } from "../../app/src/db";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { bundleProbe, probeCaller } from "./support/bundle-probe";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";
import type { ProbeAnswer, ProbeRequest } from "./support/media-probe";

let host: RunningHost | undefined;
let server: DevServer;

beforeAll(async () => {
  const probe = await bundleProbe(resolve(import.meta.dirname, "support/media-probe.ts"));
  server = await startDevServer({ port: 0, testMode: true });
  host = await launchHost();
  await waitForBridge(host.session);
  await host.session.execute(probe);
});

afterAll(async () => {
  await host?.stop();
  await server?.close();
});

let serial = 0;
function account() {
  serial += 1;
  const me = server.control.seedUser({ phone: `+7912${String(6_100_000 + serial)}`, displayName: "Анна" });
  return server.control.signIn(me.id).tokens.accessToken;
}

async function rest<T>(token: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(server.url + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body !== undefined ? { "Content-Type": "application/json" } : {}) },
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
  });
  if (response.status >= 400) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as T;
}

const inPage = probeCaller(() => host!.session, "mediaProbe");

const transfersOf = (attachmentId: string) =>
  server.control.storageTransfers().filter((t) => t.key === `attachments/${attachmentId}`).map((t) => [t.method, t.status]);

describe("attachment bytes through net_upload and net_download", () => {
  it.each([
    { what: "a plain file", encrypted: false, size: 300_000 },
    { what: "a sealed file", encrypted: true, size: 70_000 },
  ])("moves $what up and back with the page's own code", async ({ encrypted, size }) => {
    const token = account();
    const bytes = randomBytes(size);
    const request = { name: "отчёт.pdf", mime: "application/pdf", base64: bytes.toString("base64"), encrypted };
    // The REST answers come from here; the page's code moves the bytes through the host.
    const presign = await rest<PresignResponse>(token, "POST", "/v1/attachments/presign", {
      fileName: encrypted ? "file" : request.name,
      mime: encrypted ? "application/octet-stream" : request.mime,
      size: size + (encrypted ? 16 : 0),
      encrypted,
      kind: "file",
    });
    const file = await inPage<OutboxFile>("uploadOnly", request, presign);
    expect(file).toMatchObject({ attachmentId: presign.id, name: "отчёт.pdf", mime: "application/pdf", size });
    const stored = await server.control.attachmentBytes(presign.id);
    expect(stored.length).toBe(size + (encrypted ? 16 : 0));
    expect(stored.subarray(0, size).equals(bytes)).toBe(!encrypted);

    const record = await rest<Attachment>(token, "POST", `/v1/attachments/${presign.id}/complete`);
    const { url } = await rest<{ url: string }>(token, "GET", `/v1/attachments/${presign.id}/url`);
    const back = await inPage<{ back: string; type: string }>("downloadOnly", record, file, url);
    expect(Buffer.from(back.back, "base64").equals(bytes)).toBe(true);
    expect(back.type).toBe("application/pdf");
    expect(transfersOf(presign.id)).toEqual([["PUT", 200], ["GET", 200]]);
  });

  it("fails an upload the store refuses with the page's text", async () => {
    const token = account();
    const presign = await rest<PresignResponse>(token, "POST", "/v1/attachments/presign", { fileName: "a.txt", mime: "text/plain", size: 3 });
    server.control.failNext("storage.put", { kind: "status", status: 403, code: "forbidden", message: "AccessDenied" });
    const request = { name: "a.txt", mime: "text/plain", base64: "YWJj", encrypted: false };
    await expect(inPage("uploadOnly", request, presign)).rejects.toThrow("upload failed: HTTP 403");
  });
});

// The whole road inside the host: presign, upload, complete, address and download, the REST
// calls through net_fetch as the page makes them.
describe("the whole road in the host", () => {
  async function roundTrip(request: Omit<ProbeRequest, "apiUrl" | "token">): Promise<ProbeAnswer> {
    return inPage<ProbeAnswer>("roundTrip", { ...request, apiUrl: server.url, token: account() });
  }

  it.each([
    { what: "a plain file", encrypted: false, record: { fileName: "отчёт.pdf", mime: "application/pdf" } },
    { what: "a sealed file", encrypted: true, record: { fileName: "file", mime: "application/octet-stream" } },
  ])("carries $what", async ({ encrypted, record }) => {
    const bytes = randomBytes(50_000);
    const answer = await roundTrip({ name: "отчёт.pdf", mime: "application/pdf", base64: bytes.toString("base64"), encrypted });
    expect(answer.record).toMatchObject({ ...record, encrypted });
    expect(Buffer.from(answer.back, "base64").equals(bytes)).toBe(true);
    expect(transfersOf(answer.attachmentId)).toEqual([["PUT", 200], ["GET", 200]]);
  });
});
