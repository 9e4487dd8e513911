import { execFileSync } from "node:child_process";
import { createHash, createPublicKey, verify } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { linuxTarget, startUpdateServer, type UpdateServer } from "./update-server";

// The development download server with keys made the way a build makes them; signatures are
// checked here with the public key file alone, as the program checks them.

let keysDir: string;
let server: UpdateServer | undefined;

beforeAll(() => {
  keysDir = mkdtempSync(join(tmpdir(), "vexo-update-keys-"));
  execFileSync("node", [resolve(import.meta.dirname, "../../../host/tools/make-dev-update-keys.mjs"), "--out", keysDir]);
});
afterAll(() => rmSync(keysDir, { recursive: true, force: true }));
afterEach(async () => {
  await server?.close();
  server = undefined;
});

function get(url: string): Promise<{ status: number; body: Buffer; complete: boolean; length: string | undefined }> {
  return new Promise((done, failed) => {
    const req = request(url, { ca: readFileSync(join(keysDir, "ca.pem")) }, (res) => {
      const parts: Buffer[] = [];
      res.on("data", (part: Buffer) => parts.push(part));
      const finish = () =>
        done({ status: res.statusCode ?? 0, body: Buffer.concat(parts), complete: res.complete, length: res.headers["content-length"] });
      res.on("end", finish);
      res.on("aborted", finish);
      res.on("error", finish);
    });
    req.on("error", failed);
    req.end();
  });
}

/** Ed25519 key and id from the public-key file (a comment line, then "Ed", 8 id bytes, 32 key bytes). */
function publicKey() {
  const raw = Buffer.from(readFileSync(join(keysDir, "update-key.pub"), "utf8").split("\n")[1] ?? "", "base64");
  const key = createPublicKey({ key: { kty: "OKP", crv: "Ed25519", x: raw.subarray(10).toString("base64url") }, format: "jwk" });
  return { id: raw.subarray(2, 10), key };
}

function checkSignature(file: string, data: Buffer): boolean {
  const [, line = "", trusted = "", global = ""] = file.split("\n");
  const raw = Buffer.from(line, "base64");
  const { id, key } = publicKey();
  if (!raw.subarray(2, 10).equals(id)) return false;
  const signature = raw.subarray(10);
  const signed = raw.subarray(0, 2).toString() === "ED" ? createHash("blake2b512").update(data).digest() : data;
  const comment = trusted.slice("trusted comment: ".length);
  return (
    verify(null, signed, key, signature) &&
    verify(null, Buffer.concat([signature, Buffer.from(comment)]), key, Buffer.from(global, "base64"))
  );
}

async function manifest(): Promise<{ version: string; notes: string | null; platforms: Record<string, { url: string; signature: string }> }> {
  const answer = await get(server!.manifestUrl);
  expect(answer.status).toBe(200);
  return JSON.parse(answer.body.toString());
}

const artefact = Buffer.from(Array.from({ length: 70_000 }, (_, i) => (i * 7) & 0xff));

describe("the development download server", () => {
  it("offers nothing until a release is published, then a signed artefact for this system", async () => {
    server = await startUpdateServer({ keysDir, port: 0 });
    expect((await get(server.manifestUrl)).status).toBe(204);

    for (const prehashed of [true, false]) {
      server.publish({ version: "0.4.0", notes: "Новое", artefact, prehashed });
      const offered = await manifest();
      expect(offered).toMatchObject({ version: "0.4.0", notes: "Новое" });
      expect(Object.keys(offered.platforms)).toEqual([linuxTarget()]);
      const entry = offered.platforms[linuxTarget()]!;
      expect(entry.url.startsWith(`${server.url}/download/`)).toBe(true);
      const file = await get(entry.url);
      expect(file.status).toBe(200);
      expect(file.body.equals(artefact)).toBe(true);
      const signature = Buffer.from(entry.signature, "base64").toString();
      const algorithm = Buffer.from(signature.split("\n")[1] ?? "", "base64").subarray(0, 2).toString();
      expect(algorithm).toBe(prehashed ? "ED" : "Ed");
      expect(checkSignature(signature, file.body)).toBe(true);
    }
    server.withdraw();
    expect((await get(server.manifestUrl)).status).toBe(204);
  });

  it.each([
    { fault: "tampered" as const, whole: true, signatureHolds: false, linux: true },
    { fault: "wrongKey" as const, whole: true, signatureHolds: false, linux: true },
    { fault: "truncated" as const, whole: false, signatureHolds: true, linux: true },
    { fault: "noLinuxEntry" as const, whole: true, signatureHolds: true, linux: false },
  ])("serves a release that is $fault", async ({ fault, whole, signatureHolds, linux }) => {
    server = await startUpdateServer({ keysDir, port: 0 });
    server.publish({ version: "0.4.0", artefact, fault });
    const offered = await manifest();
    expect(linuxTarget() in offered.platforms).toBe(linux);
    const [entry] = Object.values(offered.platforms);
    const file = await get(entry!.url);
    expect(file.length).toBe(String(artefact.length));
    expect(file.complete && file.body.length === artefact.length).toBe(whole);
    if (whole) expect(checkSignature(Buffer.from(entry!.signature, "base64").toString(), file.body)).toBe(signatureHolds);
    else expect(file.body.equals(artefact.subarray(0, file.body.length))).toBe(true);
  });
});
