import { sodium } from "./sodium";

// An attachment is one XChaCha20-Poly1305 (IETF) message, byte for byte what libsodium's
// crypto_aead_xchacha20poly1305_ietf_encrypt makes, because other clients open it with that call.
// The one-shot call copies the whole file into libsodium's WebAssembly heap, and that heap never
// shrinks, so one large attachment would pin hundreds of MiB for the page's life. The same
// construction is computed here chunk by chunk instead, so the heap holds one chunk at a time:
//   subkey = HChaCha20(key, nonce[0..16]); stream = ChaCha20-IETF(subkey, 0^4 || nonce[16..24])
//   block 0 of the stream keys Poly1305; the message is XORed with the stream from block 1 on;
//   tag = Poly1305(ad || pad16 || ct || pad16 || le64(|ad|) || le64(|ct|))  (RFC 8439 layout)

/** Bytes passed through libsodium at a time; a multiple of the 64-byte ChaCha20 block. */
export const FILE_CHUNK_BYTES = 1024 * 1024;

const KEY_BYTES = 32;
const NONCE_BYTES = 24;
const BLOCK_BYTES = 64;
const TAG_BYTES = 16;
/** How much longer a sealed file is than its plain bytes. */
export const SEALED_FILE_OVERHEAD = TAG_BYTES;
/** The block counter is 32 bits and block 0 keys the MAC: the IETF construction's own limit. */
const MAX_FILE_BYTES = BLOCK_BYTES * (2 ** 32 - 2);
const FILE_AD = new TextEncoder().encode("vexo:file:v1");

// The texts libsodium's own one-shot decryption throws, so callers see one failure either way.
const TOO_SHORT_TEXT = "ciphertext is too short";
const MISMATCH_TEXT = "ciphertext cannot be decrypted using that key";

/**
 * The C functions behind libsodium's wrappers. The wrappers copy every input into the heap and
 * every output into a fresh array, per call; chunk by chunk that added about a third to the time
 * of the one-shot call, so the chunks are worked on in place in one heap buffer instead. 64-bit
 * lengths are passed as (low, high) 32-bit halves, as the wrappers themselves pass them.
 */
interface SodiumHeap {
  HEAPU8: Uint8Array;
  _malloc(bytes: number): number;
  _free(address: number): void;
  _crypto_stream_chacha20_ietf(out: number, lengthLow: number, lengthHigh: number, nonce: number, key: number): number;
  _crypto_stream_chacha20_ietf_xor_ic(
    out: number,
    input: number,
    lengthLow: number,
    lengthHigh: number,
    nonce: number,
    counter: number,
    key: number,
  ): number;
  _crypto_onetimeauth_init(state: number, key: number): number;
  _crypto_onetimeauth_update(state: number, input: number, lengthLow: number, lengthHigh: number): number;
  _crypto_onetimeauth_final(state: number, tag: number): number;
  _crypto_onetimeauth_statebytes(): number;
}

const HEAP_FUNCTIONS = [
  "_malloc",
  "_free",
  "_crypto_stream_chacha20_ietf",
  "_crypto_stream_chacha20_ietf_xor_ic",
  "_crypto_onetimeauth_init",
  "_crypto_onetimeauth_update",
  "_crypto_onetimeauth_final",
  "_crypto_onetimeauth_statebytes",
] as const;

function sodiumHeap(): SodiumHeap {
  const module: unknown = (sodium as unknown as { libsodium?: unknown }).libsodium;
  const members = (module ?? {}) as Record<string, unknown>;
  if (!(members.HEAPU8 instanceof Uint8Array) || HEAP_FUNCTIONS.some((name) => typeof members[name] !== "function")) {
    throw new Error("this libsodium build does not expose its stream and one-time-auth functions");
  }
  return module as SodiumHeap;
}

function check(status: number) {
  if (status !== 0) throw new Error("invalid usage");
}

/**
 * One file's keys, MAC state and chunk buffer in libsodium's heap, laid out once:
 * [MAC state | tag | MAC key | subkey | IETF nonce | chunk]. `dispose` wipes and frees it.
 */
class FileCipher {
  private readonly lib = sodiumHeap();
  private readonly base: number;
  private readonly stateAt = 0;
  private readonly tagAt: number;
  private readonly macKeyAt: number;
  private readonly subkeyAt: number;
  private readonly nonceAt: number;
  private readonly chunkAt: number;
  private readonly chunkBytes: number;
  private readonly size: number;
  private ciphertextLength = 0;

  /** `fileBytes` sizes the buffer: a small file needs no full chunk (the MAC's tail takes 16). */
  constructor(key: Uint8Array, nonce: Uint8Array, fileBytes: number) {
    if (nonce.length !== NONCE_BYTES) throw new TypeError("invalid public_nonce length");
    if (key.length !== KEY_BYTES) throw new TypeError("invalid key length");
    const subkey = sodium.crypto_core_hchacha20(nonce.subarray(0, 16), key, null);
    this.tagAt = this.stateAt + this.lib._crypto_onetimeauth_statebytes();
    this.macKeyAt = this.tagAt + TAG_BYTES;
    this.subkeyAt = this.macKeyAt + KEY_BYTES;
    this.nonceAt = this.subkeyAt + KEY_BYTES;
    this.chunkAt = this.nonceAt + 16;
    this.chunkBytes = Math.max(16, Math.min(FILE_CHUNK_BYTES, fileBytes));
    this.size = this.chunkAt + this.chunkBytes;
    this.base = this.lib._malloc(this.size);
    if (this.base === 0) {
      sodium.memzero(subkey);
      throw new RangeError("out of memory");
    }
    const heap = this.lib.HEAPU8;
    // malloc hands out used memory; the IETF nonce's first four bytes must be zero.
    heap.fill(0, this.base, this.base + this.chunkAt);
    heap.set(subkey, this.base + this.subkeyAt);
    heap.set(nonce.subarray(16, 24), this.base + this.nonceAt + 4);
    sodium.memzero(subkey);
    try {
      // Block 0 of the stream (counter 0): its first 32 bytes are the Poly1305 key.
      const [macKey, ietfNonce, streamKey] = [this.at(this.macKeyAt), this.at(this.nonceAt), this.at(this.subkeyAt)];
      check(this.lib._crypto_stream_chacha20_ietf(macKey, KEY_BYTES, 0, ietfNonce, streamKey));
      check(this.lib._crypto_onetimeauth_init(this.at(this.stateAt), macKey));
      this.absorbBytes(FILE_AD);
      this.absorbBytes(new Uint8Array(padLength(FILE_AD.length)));
    } catch (error) {
      this.dispose();
      throw error;
    }
  }

  /**
   * Writes `part` XOR the message stream into `into` at `at`; the first 64-byte block of `part`
   * meets block `counter`. With `authenticate` the result enters the MAC while still in the heap.
   */
  xor(part: Uint8Array, counter: number, into: Uint8Array, at: number, authenticate = false) {
    const chunk = this.load(part);
    const [nonce, subkey] = [this.at(this.nonceAt), this.at(this.subkeyAt)];
    check(this.lib._crypto_stream_chacha20_ietf_xor_ic(chunk, chunk, part.length, 0, nonce, counter, subkey));
    if (authenticate) {
      this.update(chunk, part.length);
      this.ciphertextLength += part.length;
    }
    into.set(this.lib.HEAPU8.subarray(chunk, chunk + part.length), at);
  }

  absorb(ciphertext: Uint8Array) {
    this.absorbBytes(ciphertext);
    this.ciphertextLength += ciphertext.length;
  }

  /** Closes the MAC over ad || pad16 || ct || pad16 || le64(|ad|) || le64(|ct|). */
  tag(): Uint8Array {
    const length = this.ciphertextLength;
    this.absorbBytes(new Uint8Array(padLength(length)));
    const lengths = new Uint8Array(16);
    const view = new DataView(lengths.buffer);
    view.setUint32(0, FILE_AD.length, true);
    view.setUint32(8, length >>> 0, true);
    view.setUint32(12, Math.floor(length / 2 ** 32), true);
    this.absorbBytes(lengths);
    check(this.lib._crypto_onetimeauth_final(this.at(this.stateAt), this.at(this.tagAt)));
    return this.lib.HEAPU8.slice(this.at(this.tagAt), this.at(this.tagAt) + TAG_BYTES);
  }

  /** Wipes the keys, the state and the last chunk, and frees the buffer. */
  dispose() {
    this.lib.HEAPU8.fill(0, this.base, this.base + this.size);
    this.lib._free(this.base);
  }

  private absorbBytes(bytes: Uint8Array) {
    this.update(this.load(bytes), bytes.length);
  }

  private update(address: number, length: number) {
    if (length === 0) return;
    check(this.lib._crypto_onetimeauth_update(this.at(this.stateAt), address, length, 0));
  }

  private load(part: Uint8Array): number {
    if (part.length > this.chunkBytes) throw new RangeError("chunk larger than the buffer");
    const chunk = this.at(this.chunkAt);
    this.lib.HEAPU8.set(part, chunk);
    return chunk;
  }

  private at(offset: number): number {
    return this.base + offset;
  }
}

const padLength = (length: number) => (TAG_BYTES - (length % TAG_BYTES)) % TAG_BYTES;

/** `offset` is where the bytes start within the file; it sets the first chunk's block counter. */
function eachChunk(length: number, work: (start: number, end: number, counter: number) => void, offset = 0) {
  for (let start = 0; start < length; start += FILE_CHUNK_BYTES) {
    work(start, Math.min(start + FILE_CHUNK_BYTES, length), 1 + (offset + start) / BLOCK_BYTES);
  }
}

function withCipher<T>(key: Uint8Array, nonce: Uint8Array, fileBytes: number, work: (cipher: FileCipher) => T): T {
  const cipher = new FileCipher(key, nonce, fileBytes);
  try {
    return work(cipher);
  } finally {
    cipher.dispose();
  }
}

/**
 * Plain bytes read from a file at a time when it is sealed straight from the file: a whole number
 * of chunks, large enough that a read's round trip to the engine's blob store is small beside it.
 */
export const FILE_READ_BYTES = 8 * FILE_CHUNK_BYTES;

/** What sealing reads a file through: a picked `File` or any other `Blob`. */
export interface FileSource {
  readonly size: number;
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

/** The sealed file: ciphertext followed by its 16-byte tag. `key` is 32 bytes, `nonce` 24. */
export function sealFileBytes(plain: Uint8Array, key: Uint8Array, nonce: Uint8Array): Uint8Array {
  if (plain.length > MAX_FILE_BYTES) throw new RangeError("file too large");
  return withCipher(key, nonce, plain.length, (cipher) => {
    const sealed = new Uint8Array(plain.length + TAG_BYTES);
    // One pass: each chunk is authenticated while it is still in the heap.
    eachChunk(plain.length, (start, end, counter) =>
      cipher.xor(plain.subarray(start, end), counter, sealed, start, true),
    );
    sealed.set(cipher.tag(), plain.length);
    return sealed;
  });
}

/**
 * The same sealed bytes as `sealFileBytes`, read from the file a piece at a time, so the plain
 * file is never held whole beside its sealed copy: for a large attachment that is the difference
 * between one copy of it in the page and two.
 */
export async function sealFileFrom(file: FileSource, key: Uint8Array, nonce: Uint8Array): Promise<Uint8Array> {
  const length = file.size;
  if (length > MAX_FILE_BYTES) throw new RangeError("file too large");
  const read = (offset: number) => file.slice(offset, Math.min(offset + FILE_READ_BYTES, length)).arrayBuffer();
  const cipher = new FileCipher(key, nonce, length);
  // The next piece is read while this one is sealed, so the engine's reading and the cipher
  // overlap. A read abandoned by a failure is still waited for, so nothing rejects unheard.
  let next = length > 0 ? read(0) : undefined;
  try {
    const sealed = new Uint8Array(length + TAG_BYTES);
    for (let offset = 0; offset < length; offset += FILE_READ_BYTES) {
      const buffer = await next!;
      const end = Math.min(offset + FILE_READ_BYTES, length);
      next = end < length ? read(end) : undefined;
      // A file changed on disk since it was picked reads short or long: sealing half of it
      // would send a file nobody picked.
      if (buffer.byteLength !== end - offset) throw new Error("the file changed while it was being read");
      const part = new Uint8Array(buffer);
      eachChunk(
        part.length,
        (start, stop, counter) => cipher.xor(part.subarray(start, stop), counter, sealed, offset + start, true),
        offset,
      );
      release(buffer);
    }
    sealed.set(cipher.tag(), length);
    return sealed;
  } finally {
    cipher.dispose();
    await next?.catch(() => undefined);
  }
}

/**
 * Gives a piece's memory back at once instead of at the next collection: the garbage collector
 * sees little pressure from a few large buffers, and a 100 MiB file left every piece it read
 * waiting, another copy of the file in the page. Transferring to an empty buffer detaches this
 * one and frees its bytes; engines without `transfer` leave it to the collector.
 */
function release(buffer: ArrayBuffer) {
  const transfer = (buffer as { transfer?: (length: number) => ArrayBuffer }).transfer;
  if (typeof transfer === "function") transfer.call(buffer, 0);
}

/**
 * The plain file, or a throw when the tag does not match. The whole ciphertext is authenticated
 * before any of it is decrypted, so a forged or damaged file never yields plaintext.
 */
export function openFileBytes(sealed: Uint8Array, key: Uint8Array, nonce: Uint8Array): Uint8Array {
  if (sealed.length < TAG_BYTES) throw new TypeError(TOO_SHORT_TEXT);
  const length = sealed.length - TAG_BYTES;
  if (length > MAX_FILE_BYTES) throw new Error(MISMATCH_TEXT);
  const ciphertext = sealed.subarray(0, length);
  return withCipher(key, nonce, length, (cipher) => {
    eachChunk(length, (start, end) => cipher.absorb(ciphertext.subarray(start, end)));
    // Constant time: how far a forged tag matches must not show in the timing.
    if (!sodium.memcmp(cipher.tag(), sealed.subarray(length))) throw new Error(MISMATCH_TEXT);
    const plain = new Uint8Array(length);
    eachChunk(length, (start, end, counter) => cipher.xor(ciphertext.subarray(start, end), counter, plain, start));
    return plain;
  });
}
