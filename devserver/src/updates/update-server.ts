import { readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { machine } from "node:os";
import { join } from "node:path";
import { UpdateSigner } from "./signing";

/** Where a development build looks for its update manifest (host/cmake/updates.cmake). */
export const DEFAULT_UPDATE_PORT = 3443;
export const MANIFEST_PATH = "/download/latest.json";

/** What a published release does wrong, for the updater's refusals. */
export type ReleaseFault =
  /** One byte of the served file differs from the signed one. */
  | "tampered"
  /** Signed with a key the program does not trust. */
  | "wrongKey"
  /** The answer announces the whole length and ends half-way. */
  | "truncated"
  /** The manifest has entries for other systems only. */
  | "noLinuxEntry";

export interface Release {
  version: string;
  notes?: string | null;
  /** The new program, as it will be installed. */
  artefact: Uint8Array;
  fault?: ReleaseFault;
  /** minisign's default, the prehashed form; false signs the file itself. */
  prehashed?: boolean;
}

export interface UpdateServer {
  /** e.g. https://localhost:3443 */
  url: string;
  manifestUrl: string;
  /** Offers a release; the manifest names it from now on. */
  publish(release: Release): void;
  /** Nothing on offer: the manifest answers 204. */
  withdraw(): void;
  /** Paths of the requests received, in order. */
  readonly requests: string[];
  close(): Promise<void>;
}

export interface UpdateServerOptions {
  /** The build's development keys and certificate (<build>/dev-update). */
  keysDir: string;
  /** 0 takes a free port; a development build looks at DEFAULT_UPDATE_PORT. */
  port?: number;
  host?: string;
}

/** The entry name of this machine's system, as the program looks it up. */
export function linuxTarget(): string {
  return `linux-${machine()}`;
}

/**
 * The development download server: the update manifest and the artefacts it names, over TLS
 * with the development certificate, signed with the development key.
 */
export async function startUpdateServer(options: UpdateServerOptions): Promise<UpdateServer> {
  const signer = UpdateSigner.fromBuildDir(options.keysDir);
  const requests: string[] = [];
  let published: { release: Release; manifest: string; file: string; bytes: Buffer } | null = null;
  let origin = "";

  const publish = (release: Release) => {
    const file = `vexo-chat-${release.version}-${machine()}.AppImage`;
    const signed = Buffer.from(release.artefact);
    const key = release.fault === "wrongKey" ? UpdateSigner.fresh() : signer;
    const signature = key.sign(signed, {
      prehashed: release.prehashed ?? true,
      trustedComment: `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${file}`,
    });
    const bytes = Buffer.from(signed);
    if (release.fault === "tampered") bytes[bytes.length >> 1] = (bytes[bytes.length >> 1] ?? 0) ^ 0x01;
    const target = release.fault === "noLinuxEntry" ? `windows-${machine()}` : linuxTarget();
    const manifest = JSON.stringify({
      version: release.version,
      notes: release.notes ?? null,
      pubDate: new Date().toISOString().replace(/\.\d{3}Z$/, "Z"),
      platforms: {
        [target]: { url: `${origin}/download/${file}`, signature: Buffer.from(signature).toString("base64") },
      },
    });
    published = { release, manifest, file, bytes };
  };

  const server: Server = createServer(
    { key: readFileSync(join(options.keysDir, "server.key")), cert: readFileSync(join(options.keysDir, "server.pem")) },
    (req, res) => {
      const path = new URL(req.url ?? "/", "https://devserver.invalid").pathname;
      requests.push(path);
      if (req.method !== "GET") return void res.writeHead(405).end();
      if (path === MANIFEST_PATH) {
        if (!published) return void res.writeHead(204).end();
        return void res.writeHead(200, { "Content-Type": "application/json" }).end(published.manifest);
      }
      if (!published || path !== `/download/${published.file}`) return void res.writeHead(404).end();
      const { bytes, release } = published;
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": String(bytes.length) });
      if (release.fault === "truncated") {
        res.write(bytes.subarray(0, bytes.length >> 1), () => res.destroy());
        return;
      }
      res.end(bytes);
    },
  );

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? DEFAULT_UPDATE_PORT, options.host ?? "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
  origin = `https://localhost:${(server.address() as AddressInfo).port}`;

  return {
    url: origin,
    manifestUrl: origin + MANIFEST_PATH,
    publish,
    withdraw: () => {
      published = null;
    },
    requests,
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.close((error) => (error ? reject(error) : resolve()));
        server.closeAllConnections();
      }),
  };
}
