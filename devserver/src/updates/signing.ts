import { createHash, createPrivateKey, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";

/**
 * A minisign signing key: signatures in minisign's file format, plain ("Ed", over the file) or
 * prehashed ("ED", over the file's BLAKE2b-512 digest, minisign's default), each with a trusted
 * comment signed together with the signature.
 */
export class UpdateSigner {
  private constructor(
    private readonly key: KeyObject,
    /** The 8 key-id bytes as they sit in signatures. */
    private readonly keyId: Buffer,
  ) {}

  /**
   * The development key the build made (host/tools/make-dev-update-keys.mjs): the program a
   * development build makes trusts exactly this key.
   */
  static fromBuildDir(dir: string): UpdateSigner {
    const key = createPrivateKey(readFileSync(join(dir, "update-key.pem")));
    const shown = readFileSync(join(dir, "update-key-id"), "utf8").trim();
    if (!/^[0-9A-F]{16}$/.test(shown)) throw new Error(`not a key id: ${shown}`);
    return new UpdateSigner(key, Buffer.from(shown, "hex").reverse());
  }

  /** A key nobody trusts, for refusals. */
  static fresh(): UpdateSigner {
    return new UpdateSigner(generateKeyPairSync("ed25519").privateKey, randomBytes(8));
  }

  /** The text of the signature file for `data`. */
  sign(data: Uint8Array, options: { prehashed?: boolean; trustedComment?: string } = {}): string {
    const prehashed = options.prehashed ?? true;
    const comment = options.trustedComment ?? `timestamp:${Math.floor(Date.now() / 1000)}`;
    const signed = prehashed ? createHash("blake2b512").update(data).digest() : data;
    const signature = sign(null, signed, this.key);
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), this.key);
    const line = Buffer.concat([Buffer.from(prehashed ? "ED" : "Ed"), this.keyId, signature]);
    return [
      "untrusted comment: signature from the vexo chat development key",
      line.toString("base64"),
      `trusted comment: ${comment}`,
      global.toString("base64"),
      "",
    ].join("\n");
  }
}
