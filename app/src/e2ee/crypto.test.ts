// @vitest-environment node
// libsodium checks its inputs with the Uint8Array of its own realm; the DOM test environment
// hands TextEncoder output from another one, and nothing here needs a DOM.
import { beforeAll, describe, expect, it } from "vitest";
import vectors from "./fixtures/vectors.json";
import {
  decryptFile,
  deserializeSecret,
  encryptFile,
  envelopeAd,
  fromBase64Url,
  openFrom,
  sealFor,
  sessionKeys,
  toBase64Url,
  utf8,
  type KeyPair,
} from "./crypto";
import { safetyCanonical, safetyDigits, safetyNumber } from "./safety-number";
import { cryptoReady, sodium } from "./sodium";

// Cases below build their fixtures while the suite is collected, before any hook runs.
await cryptoReady();

const pairOf = (keyId: string): KeyPair => {
  const device = vectors.devices.find((d) => d.keyId === keyId)!;
  return { publicKey: device.publicKey, secretKey: deserializeSecret(device.secretKey) };
};
const fixedBytes = (text: string) => () => fromBase64Url(text);
const hex = (bytes: Uint8Array) => sodium.to_hex(bytes);

describe("envelope vectors", () => {
  it.each(vectors.envelopes.map((v) => [`${v.from.slice(0, 4)} -> ${v.to.slice(0, 4)}`, v] as const))(
    "%s seals and opens byte for byte",
    (_name, v) => {
      const sender = pairOf(v.from);
      const recipient = pairOf(v.to);
      const ad = envelopeAd(vectors.chatId, vectors.clientMsgId, v.from, v.to);
      expect(ad).toBe(v.ad);
      expect(hex(sessionKeys(sender, recipient.publicKey).tx)).toBe(v.senderTx);
      // The recipient's receive key is the sender's transmit key, whichever role each took.
      expect(hex(sessionKeys(recipient, sender.publicKey).rx)).toBe(v.senderTx);
      const sealed = sealFor(sender, recipient.publicKey, utf8.encode(vectors.payload), ad, fixedBytes(v.nonce));
      expect(sealed).toEqual({ ciphertext: v.ciphertext, nonce: v.nonce });
      expect(utf8.decode(openFrom(recipient, sender.publicKey, sealed, ad))).toBe(vectors.payload);
    },
  );

  it("the role follows the key texts: the smaller text transmits with the client key", () => {
    const [a, b] = [pairOf(vectors.devices[0]!.keyId), pairOf(vectors.devices[1]!.keyId)];
    expect(a.publicKey < b.publicKey).toBe(true);
    const client = sodium.crypto_kx_client_session_keys(
      fromBase64Url(a.publicKey),
      a.secretKey,
      fromBase64Url(b.publicKey),
    );
    expect(hex(sessionKeys(a, b.publicKey).tx)).toBe(hex(client.sharedTx));
    expect(hex(sessionKeys(b, a.publicKey).rx)).toBe(hex(client.sharedTx));
  });
});

describe("opening refuses what it must not accept", () => {
  const v = vectors.envelopes[0]!;
  const sender = pairOf(v.from);
  const recipient = pairOf(v.to);
  const other = pairOf(vectors.devices[2]!.keyId);
  const flip = (text: string, at: number) => {
    const bytes = fromBase64Url(text);
    bytes[at]! ^= 1;
    return toBase64Url(bytes);
  };
  const good = { ciphertext: v.ciphertext, nonce: v.nonce };
  const cases: [string, () => Uint8Array][] = [
    ["a flipped ciphertext byte", () => openFrom(recipient, sender.publicKey, { ...good, ciphertext: flip(v.ciphertext, 3) }, v.ad)],
    ["a flipped tag byte", () => openFrom(recipient, sender.publicKey, { ...good, ciphertext: flip(v.ciphertext, fromBase64Url(v.ciphertext).length - 1) }, v.ad)],
    ["a truncated tag", () => openFrom(recipient, sender.publicKey, { ...good, ciphertext: toBase64Url(fromBase64Url(v.ciphertext).slice(0, -1)) }, v.ad)],
    ["another nonce", () => openFrom(recipient, sender.publicKey, { ...good, nonce: flip(v.nonce, 0) }, v.ad)],
    ["another chat id", () => openFrom(recipient, sender.publicKey, good, envelopeAd(v.to, vectors.clientMsgId, v.from, v.to))],
    ["another clientMsgId", () => openFrom(recipient, sender.publicKey, good, envelopeAd(vectors.chatId, vectors.chatId, v.from, v.to))],
    ["another sender key id", () => openFrom(recipient, sender.publicKey, good, envelopeAd(vectors.chatId, vectors.clientMsgId, v.to, v.to))],
    ["another recipient key id", () => openFrom(recipient, sender.publicKey, good, envelopeAd(vectors.chatId, vectors.clientMsgId, v.from, v.from))],
    ["an envelope for another device", () => openFrom(other, sender.publicKey, good, v.ad)],
    ["the wrong sender key", () => openFrom(recipient, other.publicKey, good, v.ad)],
    ["a nonce that is not base64url", () => openFrom(recipient, sender.publicKey, { ...good, nonce: "!".repeat(32) }, v.ad)],
  ];
  it.each(cases)("%s throws", (_name, attempt) => {
    expect(attempt).toThrow();
  });

  it("an all-zero (low-order) peer key throws instead of giving a key", () => {
    expect(() => sessionKeys(sender, toBase64Url(sodium.from_hex("00".repeat(32))))).toThrow();
  });
});

describe("files", () => {
  it("reproduces the file vector and reverses it", () => {
    const { file } = vectors;
    const random = (n: number) => fromBase64Url(n === 32 ? file.key : file.nonce);
    const { encrypted, secret } = encryptFile(fromBase64Url(file.plain), random);
    expect(toBase64Url(encrypted)).toBe(file.encrypted);
    expect(secret).toEqual({ key: file.key, nonce: file.nonce });
    expect(toBase64Url(decryptFile(encrypted, secret))).toBe(file.plain);
  });

  it("is 16 bytes longer, uses a fresh key each time, and any changed byte throws", () => {
    const plain = utf8.encode("attachment body");
    const first = encryptFile(plain);
    const second = encryptFile(plain);
    expect(first.encrypted.length).toBe(plain.length + 16);
    expect(first.secret.key).not.toBe(second.secret.key);
    for (let at = 0; at < first.encrypted.length; at += 1) {
      const changed = first.encrypted.slice();
      changed[at]! ^= 0x80;
      expect(() => decryptFile(changed, first.secret)).toThrow();
    }
    expect(() => decryptFile(first.encrypted, second.secret)).toThrow();
  });
});

describe("safety numbers", () => {
  it.each(vectors.safety.map((s, i) => [i, s] as const))("vector %i", (_i, s) => {
    expect(safetyCanonical(s.sides)).toBe(s.canonical);
    expect(safetyNumber(s.sides)).toBe(s.number);
    expect(safetyDigits(sodium.from_hex(s.digest))).toBe(s.number);
  });

  it("is the same whichever order sides and keys come in, and differs for other keys", () => {
    const [s] = vectors.safety;
    const reversed = [...s!.sides].reverse().map((side) => ({ ...side, publicKeys: [...side.publicKeys].reverse() }));
    expect(safetyNumber(reversed)).toBe(s!.number);
    expect(vectors.safety[1]!.number).not.toBe(s!.number);
    expect(s!.number).toMatch(/^\d{5}( \d{5}){5}$/);
  });

  it("each group skips its first byte and reads four big-endian bytes modulo 100000", () => {
    const digest = new Uint8Array(30);
    digest.set([0xff, 0x00, 0x01, 0x86, 0xa0], 0); // 100000 → 00000
    digest.set([0x00, 0x00, 0x00, 0x00, 0x2a], 5); // 42
    digest.set([0x00, 0xff, 0xff, 0xff, 0xff], 10); // 4294967295 → 67295
    expect(safetyDigits(digest)).toBe("00000 00042 67295 00000 00000 00000");
  });
});
