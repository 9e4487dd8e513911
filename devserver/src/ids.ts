import { createHash, randomBytes } from "node:crypto";

// Every record id is a lower-case UUIDv7. Messages are ordered by comparing their ids as
// strings, so ids issued by one server must grow strictly: within one millisecond the 12-bit
// field after the version digit counts up, and when it runs out the timestamp moves on by one.

export class IdSource {
  private lastMs = -1;
  private counter = 0;

  constructor(
    private readonly now: () => number,
    private readonly random: (size: number) => Uint8Array = randomBytes,
  ) {}

  next(): string {
    let ms = Math.max(Math.floor(this.now()), 0);
    if (ms <= this.lastMs) {
      ms = this.lastMs;
      this.counter += 1;
      if (this.counter > 0xfff) {
        ms += 1;
        this.counter = 0;
      }
    } else {
      this.counter = 0;
    }
    this.lastMs = ms;
    return formatUuidV7(ms, this.counter, this.random(8));
  }
}

/** The UUIDv7 text of a 48-bit millisecond time, a 12-bit counter and 8 random bytes. */
export function formatUuidV7(ms: number, counter: number, random: Uint8Array): string {
  const time = ms.toString(16).padStart(12, "0").slice(-12);
  const randA = (0x7000 | (counter & 0xfff)).toString(16).padStart(4, "0");
  const rb = Buffer.from(random.subarray(0, 8));
  rb[0] = (rb[0]! & 0x3f) | 0x80;
  const randB = rb.toString("hex");
  return `${time.slice(0, 8)}-${time.slice(8, 12)}-${randA}-${randB.slice(0, 4)}-${randB.slice(4, 16)}`;
}

/**
 * Bytes that repeat from run to run for the same seed: with a fixed clock as well, a test that
 * makes the same records gets the same ids, and so the same avatar colours in its screenshots.
 */
export function seededBytes(seed: number): (size: number) => Uint8Array {
  let round = 0;
  return (size) => {
    round += 1;
    return createHash("sha256").update(`${seed}:${round}`).digest().subarray(0, size);
  };
}

/** An opaque secret: a prefix naming its kind, then 32 random bytes in unpadded base64url. */
export function secretToken(prefix: string): string {
  return prefix + randomBytes(32).toString("base64url");
}

/** A short URL-safe handle (invitation tokens): 16 random bytes, 22 characters. */
export function shortToken(): string {
  return randomBytes(16).toString("base64url");
}

/** Tokens are kept only as digests, so a dump of the store holds nothing that signs anyone in. */
export function tokenDigest(token: string): string {
  return createHash("sha256").update(token).digest("hex");
}
