import { type FileSource, openFileBytes, sealFileBytes, sealFileFrom } from "./file-seal";

export { SEALED_FILE_OVERHEAD } from "./file-seal";
import { sodium } from "./sodium";

/** One device's X25519 key pair; the public key travels as unpadded base64url. */
export interface KeyPair {
  publicKey: string;
  secretKey: Uint8Array;
}

export interface Sealed {
  ciphertext: string;
  nonce: string;
}

export interface FileSecret {
  key: string;
  nonce: string;
}

/** Where fresh nonces and file keys come from; tests inject a fixed one. */
export type RandomSource = (length: number) => Uint8Array;

export const systemRandom: RandomSource = (length) => sodium.randombytes_buf(length);

const KEY_BYTES = 32;
const NONCE_BYTES = 24;
const BASE64URL = /^[A-Za-z0-9_-]*$/;

export const utf8 = {
  encode: (text: string): Uint8Array => new TextEncoder().encode(text),
  decode: (bytes: Uint8Array): string => new TextDecoder("utf-8", { fatal: true }).decode(bytes),
};

export function toBase64Url(bytes: Uint8Array): string {
  return sodium.to_base64(bytes, sodium.base64_variants.URLSAFE_NO_PADDING);
}

/** Throws unless the text is unpadded base64url of exactly `length` bytes (when given). */
export function fromBase64Url(text: string, length?: number): Uint8Array {
  if (!BASE64URL.test(text)) throw new Error("not base64url");
  const bytes = sodium.from_base64(text, sodium.base64_variants.URLSAFE_NO_PADDING);
  if (length !== undefined && bytes.length !== length) throw new Error(`expected ${length} bytes`);
  return bytes;
}

export function generateKeyPair(): KeyPair {
  const pair = sodium.crypto_kx_keypair();
  return { publicKey: toBase64Url(pair.publicKey), secretKey: pair.privateKey };
}

export const serializeSecret = (secretKey: Uint8Array): string => toBase64Url(secretKey);
export const deserializeSecret = (text: string): Uint8Array => fromBase64Url(text, KEY_BYTES);

/** A well-formed public key text: 43 base64url characters decoding to 32 bytes. */
export function isPublicKeyText(text: unknown): text is string {
  if (typeof text !== "string" || text.length !== 43) return false;
  try {
    fromBase64Url(text, KEY_BYTES);
    return true;
  } catch {
    return false;
  }
}

export function envelopeAd(
  doriId: string,
  clientMsgId: string,
  senderDeviceId: string,
  recipientDeviceId: string,
): string {
  return `vexo:e2ee:v1|${doriId}|${clientMsgId}|${senderDeviceId}|${recipientDeviceId}`;
}

/**
 * Both ends must pick opposite roles without talking, so the role follows from the encoded key
 * texts (plain code-unit order), never from raw bytes. Sealing to oneself uses the client
 * transmit key in both directions. Throws for a malformed or low-order peer key.
 */
export function sessionKeys(mine: KeyPair, otherPublicKey: string): { tx: Uint8Array; rx: Uint8Array } {
  const myPk = fromBase64Url(mine.publicKey, KEY_BYTES);
  const otherPk = fromBase64Url(otherPublicKey, KEY_BYTES);
  if (mine.publicKey === otherPublicKey) {
    const { sharedTx } = sodium.crypto_kx_client_session_keys(myPk, mine.secretKey, myPk);
    return { tx: sharedTx, rx: sharedTx };
  }
  const keys =
    mine.publicKey < otherPublicKey
      ? sodium.crypto_kx_client_session_keys(myPk, mine.secretKey, otherPk)
      : sodium.crypto_kx_server_session_keys(myPk, mine.secretKey, otherPk);
  return { tx: keys.sharedTx, rx: keys.sharedRx };
}

export function sealFor(
  mine: KeyPair,
  recipientPublicKey: string,
  plaintext: Uint8Array,
  ad: string,
  random: RandomSource = systemRandom,
): Sealed {
  return sealWith(sessionKeys(mine, recipientPublicKey).tx, plaintext, ad, random);
}

/** `sealFor` with the transmit key already derived. */
export function sealWith(tx: Uint8Array, plaintext: Uint8Array, ad: string, random: RandomSource = systemRandom): Sealed {
  const nonce = random(NONCE_BYTES);
  const ciphertext = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, utf8.encode(ad), null, nonce, tx);
  return { ciphertext: toBase64Url(ciphertext), nonce: toBase64Url(nonce) };
}

/** Throws when the envelope does not authenticate under these keys and this additional data. */
export function openFrom(mine: KeyPair, senderPublicKey: string, sealed: Sealed, ad: string): Uint8Array {
  return openWith(sessionKeys(mine, senderPublicKey).rx, sealed, ad);
}

/** `openFrom` with the receive key already derived. */
export function openWith(rx: Uint8Array, sealed: Sealed, ad: string): Uint8Array {
  const nonce = fromBase64Url(sealed.nonce, NONCE_BYTES);
  const ciphertext = fromBase64Url(sealed.ciphertext);
  return sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, utf8.encode(ad), nonce, rx);
}

export function encryptFile(
  bytes: Uint8Array,
  random?: RandomSource,
): { encrypted: Uint8Array; secret: FileSecret } {
  const key = random ? random(KEY_BYTES) : sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  const nonce = (random ?? systemRandom)(NONCE_BYTES);
  const encrypted = sealFileBytes(bytes, key, nonce);
  return { encrypted, secret: { key: toBase64Url(key), nonce: toBase64Url(nonce) } };
}

/** `encryptFile` reading the file a piece at a time instead of from bytes already in memory. */
export async function encryptFileFrom(
  file: FileSource,
  random?: RandomSource,
): Promise<{ encrypted: Uint8Array; secret: FileSecret }> {
  const key = random ? random(KEY_BYTES) : sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  const nonce = (random ?? systemRandom)(NONCE_BYTES);
  const encrypted = await sealFileFrom(file, key, nonce);
  return { encrypted, secret: { key: toBase64Url(key), nonce: toBase64Url(nonce) } };
}

export function decryptFile(encrypted: Uint8Array, secret: FileSecret): Uint8Array {
  const key = fromBase64Url(secret.key, KEY_BYTES);
  const nonce = fromBase64Url(secret.nonce, NONCE_BYTES);
  return openFileBytes(encrypted, key, nonce);
}
