import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import { createReadStream, createWriteStream } from "node:fs";
import { mkdtemp, readFile, rename, rm, unlink } from "node:fs/promises";
import type { IncomingMessage, ServerResponse } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Transform } from "node:stream";
import { pipeline } from "node:stream/promises";
import type { Switches } from "../admin/switches";

// The object storage behind presigned uploads: files on disk in a folder of their own, reached
// under STORAGE_PREFIX on the server's own loopback address. A presigned URL is signed over the
// method, the object key, its expiry and, for an upload, the content type and length the upload
// must carry, so an upload with other headers or another size is refused as a real store would.

export const STORAGE_PREFIX = "/storage/";

/** How long a presigned upload or download URL stays valid. */
export const UPLOAD_URL_TTL_SEC = 900;
export const DOWNLOAD_URL_TTL_SEC = 300;

export interface StoredObject {
  size: number;
  contentType: string;
  /** Served without a signature (avatars). */
  public: boolean;
}

export interface Transfer {
  method: "PUT" | "GET";
  key: string;
  status: number;
}

interface Signed {
  method: "PUT" | "GET";
  key: string;
  expires: number;
  contentType?: string;
  size?: number;
}

const text = (res: ServerResponse, status: number, body: string) => {
  res.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class ObjectStore {
  private readonly objects = new Map<string, StoredObject>();
  private readonly secret = randomBytes(32);
  /** Every storage request answered, oldest first, for tests that count transfers. */
  readonly transfers: Transfer[] = [];

  private constructor(
    /** The folder the files live in, under the system's temporary folder. */
    readonly dir: string,
    private readonly nowMs: () => number,
    private readonly switches: Switches,
  ) {}

  static async open(nowMs: () => number, switches: Switches): Promise<ObjectStore> {
    return new ObjectStore(await mkdtemp(join(tmpdir(), "vexo-devserver-files-")), nowMs, switches);
  }

  /** Removes the folder and everything in it. */
  close(): Promise<void> {
    return rm(this.dir, { recursive: true, force: true });
  }

  has(key: string): StoredObject | undefined {
    return this.objects.get(key);
  }

  publish(key: string): void {
    const object = this.objects.get(key);
    if (object) object.public = true;
  }

  /** The stored bytes exactly as they arrived. */
  read(key: string): Promise<Buffer> {
    if (!this.objects.has(key)) return Promise.reject(new Error(`no object ${key}`));
    return readFile(this.pathOf(key));
  }

  /** Where and with which headers the bytes of one object go. */
  presignPut(base: string, key: string, contentType: string, size: number) {
    const expires = this.expiry(UPLOAD_URL_TTL_SEC);
    return {
      uploadUrl: this.url(base, { method: "PUT", key, expires, contentType, size }),
      headers: { "Content-Type": contentType },
      expiresInSec: UPLOAD_URL_TTL_SEC,
    };
  }

  presignGet(base: string, key: string) {
    return { url: this.url(base, { method: "GET", key, expires: this.expiry(DOWNLOAD_URL_TTL_SEC) }), expiresInSec: DOWNLOAD_URL_TTL_SEC };
  }

  /** The unsigned address of a public object. */
  publicUrl(base: string, key: string): string {
    return `${base}${STORAGE_PREFIX}${encodeURIComponent(key)}`;
  }

  /** Serves one request under STORAGE_PREFIX; every request is answered once. */
  async serve(req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
    res.setHeader("Access-Control-Allow-Origin", "*");
    if (req.method === "OPTIONS") {
      res.setHeader("Access-Control-Allow-Methods", "GET, PUT");
      res.setHeader("Access-Control-Allow-Headers", "Content-Type");
      res.setHeader("Access-Control-Max-Age", "600");
      res.writeHead(204).end();
      return;
    }
    const method = req.method === "PUT" || req.method === "GET" ? req.method : null;
    if (!method) return text(res, 405, "only GET and PUT");
    let key: string;
    try {
      key = decodeURIComponent(url.pathname.slice(STORAGE_PREFIX.length));
    } catch {
      return text(res, 400, "malformed object key");
    }
    const answer = (status: number, body: string) => {
      this.transfers.push({ method, key, status });
      text(res, status, body);
    };

    const operation = method === "PUT" ? "storage.put" : "storage.get";
    const delay = this.switches.delayOf(operation);
    if (delay > 0) await sleep(delay);
    const fault = this.switches.take(operation);
    if (fault?.kind === "drop") {
      this.transfers.push({ method, key, status: 0 });
      req.socket.destroy();
      return;
    }
    if (fault) return answer(fault.status, fault.message);

    if (method === "PUT") return this.acceptPut(req, key, url, answer);
    const object = this.objects.get(key);
    if (!object?.public) {
      const refusal = this.checkSignature(url, { method, key });
      if (refusal) return answer(403, refusal);
    }
    if (!object) return answer(404, "NoSuchKey");
    this.transfers.push({ method, key, status: 200 });
    res.writeHead(200, { "Content-Type": object.contentType, "Content-Length": object.size });
    await pipeline(createReadStream(this.pathOf(key)), res);
  }

  private async acceptPut(req: IncomingMessage, key: string, url: URL, answer: (status: number, body: string) => void) {
    const lengthHeader = req.headers["content-length"];
    if (lengthHeader === undefined || !/^\d+$/.test(lengthHeader)) return answer(411, "MissingContentLength");
    const size = Number(lengthHeader);
    const contentType = req.headers["content-type"] ?? "";
    const refusal = this.checkSignature(url, { method: "PUT", key, contentType, size });
    if (refusal) return answer(403, refusal);

    const path = this.pathOf(key);
    const partial = `${path}.part`;
    let received = 0;
    const counter = new Transform({
      transform(chunk: Buffer, _encoding, done) {
        received += chunk.length;
        done(received > size ? new Error("body longer than its Content-Length") : null, chunk);
      },
    });
    try {
      await pipeline(req, counter, createWriteStream(partial));
    } catch {
      await unlink(partial).catch(() => undefined);
      if (!req.socket.destroyed) answer(400, "IncompleteBody");
      return;
    }
    if (received !== size) {
      await unlink(partial).catch(() => undefined);
      return answer(400, "IncompleteBody");
    }
    await rename(partial, path);
    this.objects.set(key, { size, contentType, public: this.objects.get(key)?.public ?? false });
    answer(200, "");
  }

  /** Null when the URL's signature and expiry hold for this request, else the refusal. */
  private checkSignature(url: URL, request: Omit<Signed, "expires">): string | null {
    const expiresText = url.searchParams.get("expires");
    const signature = url.searchParams.get("signature");
    if (expiresText === null || signature === null || !/^\d+$/.test(expiresText)) return "AccessDenied";
    const expires = Number(expiresText);
    const expected = Buffer.from(this.sign({ ...request, expires }));
    const given = Buffer.from(signature);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return "SignatureDoesNotMatch";
    if (expires * 1000 < this.nowMs()) return "Request has expired";
    return null;
  }

  private url(base: string, signed: Signed): string {
    const query = new URLSearchParams({ expires: String(signed.expires), signature: this.sign(signed) });
    return `${this.publicUrl(base, signed.key)}?${query}`;
  }

  private sign(signed: Signed): string {
    const parts = [signed.method, signed.key, String(signed.expires), signed.contentType ?? "", String(signed.size ?? "")];
    return createHmac("sha256", this.secret).update(parts.join("\n")).digest("base64url");
  }

  private expiry(ttlSec: number): number {
    return Math.floor(this.nowMs() / 1000) + ttlSec;
  }

  /** Keys never become paths: the file name is a digest, so no key reaches outside the folder. */
  private pathOf(key: string): string {
    return join(this.dir, createHash("sha256").update(key).digest("hex"));
  }
}
