// @vitest-environment node
// libsodium checks its inputs with the Uint8Array of its own realm; the DOM test environment
// hands TextEncoder output from another one, and nothing here needs a DOM.
import { randomFillSync } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { decryptFile, encryptFile, toBase64Url } from "./crypto";
import { FILE_CHUNK_BYTES, FILE_READ_BYTES, type FileSource, openFileBytes, sealFileBytes, sealFileFrom } from "./file-seal";
import { cryptoReady, sodium } from "./sodium";

await cryptoReady();

const C = FILE_CHUNK_BYTES;
const AD = sodium.from_string("vexo:file:v1");
const key = sodium.randombytes_buf_deterministic(32, new Uint8Array(32).fill(1));
const nonce = sodium.randombytes_buf_deterministic(24, new Uint8Array(32).fill(2));
const otherKey = sodium.randombytes_buf_deterministic(32, new Uint8Array(32).fill(3));

/** Deterministic, non-repeating content, so a keystream block applied at the wrong offset shows. */
const content = (size: number, seed = 7) => sodium.randombytes_buf_deterministic(size, new Uint8Array(32).fill(seed));

const oneShotSeal = (plain: Uint8Array, k = key, n = nonce) =>
  sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plain, AD, null, n, k);

/** What the one-shot decryption throws for the same input: the error callers saw before. */
function oneShotFailure(sealed: Uint8Array, k = key, n = nonce): Error {
  try {
    sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, sealed, AD, n, k);
  } catch (error) {
    return error as Error;
  }
  throw new Error("the one-shot decryption accepted it");
}

function expectSameFailure(sealed: Uint8Array, k = key, n = nonce) {
  const expected = oneShotFailure(sealed, k, n);
  let thrown: unknown;
  try {
    openFileBytes(sealed, k, n);
  } catch (error) {
    thrown = error;
  }
  expect(thrown).toBeInstanceOf(expected.constructor);
  expect((thrown as Error).message).toBe(expected.message);
}

const flipped = (bytes: Uint8Array, at: number) => {
  const copy = bytes.slice();
  copy[at]! ^= 0x01;
  return copy;
};

const joined = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
};

afterEach(() => {
  vi.restoreAllMocks();
});

describe("file sealing matches the one-shot AEAD byte for byte", () => {
  const sizes = [0, 1, 15, 16, 17, 63, 64, 65, C - 1, C, C + 1, 2 * C + 64, 3 * C + 17];
  it.each(sizes)("%i bytes", (size) => {
    const plain = content(size);
    const sealed = sealFileBytes(plain, key, nonce);
    expect(sealed.length).toBe(size + 16);
    expect(toBase64Url(sealed)).toBe(toBase64Url(oneShotSeal(plain)));
    // The other way round too: what the one-shot seals opens here.
    expect(toBase64Url(openFileBytes(oneShotSeal(plain), key, nonce))).toBe(toBase64Url(plain));
  });

  it("a plain view into a larger buffer seals only the viewed bytes", () => {
    const backing = content(C + 300);
    const view = backing.subarray(100, C + 200);
    expect(toBase64Url(sealFileBytes(view, key, nonce))).toBe(toBase64Url(oneShotSeal(view.slice())));
  });
});

describe("sealing straight from a file", () => {
  const R = FILE_READ_BYTES;
  const blobOf = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>]);

  // Around the edges of a read, and a read that ends inside a chunk.
  it.each([0, 1, C + 3, R - 1, R, R + 1, 2 * R + C + 17])("%i bytes seal as the one-shot does", async (size) => {
    const plain = content(size, 11);
    const sealed = await sealFileFrom(blobOf(plain), key, nonce);
    expect(toBase64Url(sealed)).toBe(toBase64Url(oneShotSeal(plain)));
  }, 30_000);

  /** A file whose reads go through `read`, so a test can change or break it mid-way. */
  const source = (size: number, read: (start: number, end: number, nth: number) => Promise<ArrayBuffer>): FileSource => {
    let nth = 0;
    return { size, slice: (start, end) => ({ arrayBuffer: () => read(start, end, nth++) }) };
  };
  const lib = () =>
    (sodium as unknown as { libsodium: { _malloc: (bytes: number) => number; _free: (at: number) => void } }).libsodium;

  it.each<[string, (start: number, end: number, nth: number) => Promise<ArrayBuffer>, string]>([
    ["a file that shrank after it was picked", async (start, end, nth) => new ArrayBuffer(nth === 1 ? end - start - 1 : end - start), "the file changed while it was being read"],
    ["a file that grew", async (start, end, nth) => new ArrayBuffer(nth === 1 ? end - start + 1 : end - start), "the file changed while it was being read"],
    ["a read that fails", async (_start, _end, nth) => (nth === 1 ? Promise.reject(new Error("NotReadableError")) : new ArrayBuffer(R)), "NotReadableError"],
  ])("%s fails, and its chunk buffer in the heap is freed", async (_name, read, message) => {
    const malloc = vi.spyOn(lib(), "_malloc");
    const free = vi.spyOn(lib(), "_free");
    const sealing = sealFileFrom(source(2 * R, read), key, nonce);
    await expect(sealing).rejects.toThrow(message);
    // The one allocation that holds a chunk: libsodium's wrappers make small ones of their own.
    const buffers = malloc.mock.calls.flatMap(([bytes], i) => (bytes >= C ? [malloc.mock.results[i]!.value as number] : []));
    expect(buffers).toHaveLength(1);
    expect(free).toHaveBeenCalledWith(buffers[0]);
  });

  it("gives each piece back once it is sealed, never before", async () => {
    const plain = content(2 * R + 9, 23);
    const given: number[] = [];
    // A stand-in for the engine's transfer: the piece's bytes are gone once it has been called.
    const file = source(plain.length, async (start, end) => {
      const buffer = plain.slice(start, end).buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
      buffer.transfer = (length) => {
        new Uint8Array(buffer).fill(0);
        given.push(start);
        return new ArrayBuffer(length);
      };
      return buffer;
    });
    expect(toBase64Url(await sealFileFrom(file, key, nonce))).toBe(toBase64Url(oneShotSeal(plain)));
    expect(given).toEqual([0, R, 2 * R]);
  }, 30_000);

  it("two files sealed at once, their reads interleaved, each match their one-shot", async () => {
    const [a, b] = [content(R + C, 21), content(2 * R + 5, 22)];
    const [sa, sb] = await Promise.all([sealFileFrom(blobOf(a), key, nonce), sealFileFrom(blobOf(b), otherKey, nonce)]);
    expect(toBase64Url(sa)).toBe(toBase64Url(oneShotSeal(a)));
    expect(toBase64Url(sb)).toBe(toBase64Url(oneShotSeal(b, otherKey)));
  }, 30_000);
});

describe("opening refuses a file that does not authenticate, with the one-shot's error", () => {
  const plain = content(2 * C + 100);
  const sealed = oneShotSeal(plain);
  const ctEnd = plain.length;

  const positions: [string, number][] = [
    ["the first ciphertext byte", 0],
    ["the last byte of the first chunk", C - 1],
    ["the first byte of the second chunk", C],
    ["the last ciphertext byte", ctEnd - 1],
    ["the first tag byte", ctEnd],
    ["the last tag byte", ctEnd + 15],
  ];
  it.each(positions)("a flipped bit in %s", (_name, at) => {
    expectSameFailure(flipped(sealed, at));
  });

  const variants: [string, () => [Uint8Array, Uint8Array, Uint8Array]][] = [
    ["another key", () => [sealed, otherKey, nonce]],
    ["a nonce changed in its HChaCha20 part", () => [sealed, key, flipped(nonce, 3)]],
    ["a nonce changed in its ChaCha20 part", () => [sealed, key, flipped(nonce, 20)]],
    ["the tag cut by one byte", () => [sealed.subarray(0, sealed.length - 1), key, nonce]],
    ["the tag cut off whole", () => [sealed.subarray(0, ctEnd), key, nonce]],
    ["one byte appended", () => [joined(sealed, Uint8Array.of(0)), key, nonce]],
    ["the last chunk dropped", () => [joined(sealed.subarray(0, 2 * C), sealed.subarray(ctEnd)), key, nonce]],
    ["fewer bytes than a tag", () => [sealed.subarray(0, 15), key, nonce]],
    ["nothing at all", () => [new Uint8Array(0), key, nonce]],
  ];
  it.each(variants)("%s", (_name, make) => {
    expectSameFailure(...make());
  });

  it("every byte of a small file is covered by the tag", () => {
    const small = oneShotSeal(content(70));
    for (let at = 0; at < small.length; at += 1) expectSameFailure(flipped(small, at));
  });

  it("authenticates the whole file before decrypting any of it", () => {
    const lib = (sodium as unknown as { libsodium: { _crypto_stream_chacha20_ietf_xor_ic: () => number } }).libsodium;
    const xor = vi.spyOn(lib, "_crypto_stream_chacha20_ietf_xor_ic");
    expect(() => openFileBytes(flipped(sealed, ctEnd - 1), key, nonce)).toThrow();
    // Not one chunk was run through the keystream: no plaintext of a forged file ever exists.
    expect(xor).not.toHaveBeenCalled();

    expect(openFileBytes(sealed, key, nonce).length).toBe(plain.length);
    expect(xor).toHaveBeenCalledTimes(3);
  });

  it("a key or nonce of the wrong length is refused rather than read short", () => {
    expect(() => sealFileBytes(plain, key.subarray(0, 31), nonce)).toThrow("invalid key length");
    expect(() => sealFileBytes(plain, key, nonce.subarray(0, 23))).toThrow("invalid public_nonce length");
    expect(() => openFileBytes(sealed, key, nonce.subarray(0, 12))).toThrow("invalid public_nonce length");
  });
});

describe("libsodium's heap", () => {
  const lib = () => (sodium as unknown as { libsodium: { HEAPU8: Uint8Array } }).libsodium;
  const heapBytes = () => lib().HEAPU8.length;

  it("does not grow with the file, nor with every file sealed or refused", () => {
    const size = 32 * C + 5;
    const plain = new Uint8Array(size).fill(0x5a);
    const before = heapBytes();
    const { encrypted, secret } = encryptFile(plain);
    const back = decryptFile(encrypted, secret);
    for (let i = 0; i < 16; i += 1) {
      const sealed = sealFileBytes(content(C + 1, i), key, nonce);
      openFileBytes(sealed, key, nonce);
      expect(() => openFileBytes(flipped(sealed, 0), key, nonce)).toThrow();
    }
    // The one-shot call would have needed room for the input and the output at once (2x the
    // file), and a buffer kept per call would add a chunk each time.
    expect(heapBytes() - before).toBeLessThanOrEqual(4 * C);
    expect(back.length).toBe(size);
    expect(back.every((b) => b === 0x5a)).toBe(true);
    // 50 MiB through the cipher: a loaded machine needs more than the default five seconds.
  }, 60_000);

  it("keeps no plaintext once a file is opened", () => {
    // Made outside libsodium, so no copy of it lands in the heap but the ones under test.
    const plain = randomFillSync(new Uint8Array(C + 100));
    const opened = openFileBytes(sealFileBytes(plain, key, nonce), key, nonce);
    const tail = plain.subarray(C, C + 64);
    expect(opened.subarray(C, C + 64)).toEqual(tail);
    expect(Buffer.from(lib().HEAPU8.buffer).indexOf(tail)).toBe(-1);
  });
});
