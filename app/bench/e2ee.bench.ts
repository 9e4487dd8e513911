// Sealing and file encryption against the bare libsodium calls doing the same work, in one
// process. Run: npx tsx app/bench/e2ee.bench.ts (from the repository root).
import type { DeviceKey } from "@vexo/shared";
import { decryptFile, encryptFile, generateKeyPair, fromBase64Url, utf8 } from "../src/e2ee/crypto";
import { E2ee } from "../src/e2ee/e2ee";
import { MemoryDecryptedTable } from "../src/e2ee/local-store";
import { cryptoReady, sodium } from "../src/e2ee/sodium";

const DEVICES = 64;
const FILE_BYTES = 100 * 1024 * 1024;

function best(runs: number, work: () => unknown): number {
  let fastest = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const start = process.hrtime.bigint();
    work();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return fastest;
}

async function bestAsync(runs: number, work: () => Promise<unknown>): Promise<number> {
  let fastest = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const start = process.hrtime.bigint();
    await work();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return fastest;
}

function report(name: string, ours: number, raw: number) {
  const ratio = ours / raw;
  console.log(`${name}: e2ee ${ours.toFixed(2)} ms, primitives ${raw.toFixed(2)} ms, ratio ${ratio.toFixed(2)}x (goal <= 1.30x)`);
}

async function main() {
  await cryptoReady();
  const peers = Array.from({ length: DEVICES }, () => generateKeyPair());
  const devices: DeviceKey[] = peers.map((pair, i) => ({
    id: `00000000-0000-4000-8000-${String(i + 1).padStart(12, "0")}`,
    userId: i === 0 ? "me" : "peer",
    deviceId: `d${i}`,
    publicKey: pair.publicKey,
    createdAt: "2026-01-01T00:00:00Z",
    revoked: false,
  }));
  const store = new Map<string, string>();
  const e2ee = new E2ee({
    api: { keys: { register: async () => devices[0]!, forDori: async () => ({ devices }) } },
    store: {
      get: async (k) => store.get(k) ?? null,
      set: async (k, v) => void store.set(k, v),
      delete: async (k) => void store.delete(k),
    },
    decrypted: new MemoryDecryptedTable(),
    deviceId: () => "d0",
  });
  await e2ee.init();
  const me = { publicKey: store.get("e2ee_pk")!, secretKey: fromBase64Url(store.get("e2ee_sk")!) };
  const payload = { v: 1 as const, text: "x".repeat(1024) };

  // The same work by hand: one encoding, then per device a key exchange, a nonce, one AEAD call
  // and the base64url of ciphertext and nonce.
  const myPk = fromBase64Url(me.publicKey);
  const rawSeal = () => {
    const plain = utf8.encode(JSON.stringify(payload));
    for (const device of devices) {
      const other = fromBase64Url(device.publicKey);
      const keys =
        me.publicKey < device.publicKey
          ? sodium.crypto_kx_client_session_keys(myPk, me.secretKey, other)
          : sodium.crypto_kx_server_session_keys(myPk, me.secretKey, other);
      const nonce = sodium.randombytes_buf(24);
      const ad = utf8.encode(`vexo:e2ee:v1|chat|msg|${devices[0]!.id}|${device.id}`);
      const ct = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plain, ad, null, nonce, keys.sharedTx);
      sodium.to_base64(ct, sodium.base64_variants.URLSAFE_NO_PADDING);
      sodium.to_base64(nonce, sodium.base64_variants.URLSAFE_NO_PADDING);
    }
  };
  rawSeal();
  await e2ee.seal("chat", "msg", "me", payload);
  const rawSealMs = best(30, rawSeal);
  const sealMs = await bestAsync(30, () => e2ee.seal("chat", "msg", "me", payload));
  report(`seal 1 KiB for ${DEVICES} devices`, sealMs, rawSealMs);

  const file = sodium.randombytes_buf(FILE_BYTES);
  const rssBefore = process.memoryUsage().rss;
  const ad = utf8.encode("vexo:file:v1");
  const key = sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  const nonce = sodium.randombytes_buf(24);
  const rawFile = () => {
    const ct = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(file, ad, null, nonce, key);
    sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ct, ad, nonce, key);
  };
  const ourFile = () => {
    const { encrypted, secret } = encryptFile(file);
    decryptFile(encrypted, secret);
  };
  const rawFileMs = best(3, rawFile);
  const fileMs = best(3, ourFile);
  report("seal and open a 100 MiB file", fileMs, rawFileMs);
  const grownMiB = (process.memoryUsage().rss - rssBefore) / 1024 / 1024;
  console.log(`file path: resident memory grew ${grownMiB.toFixed(0)} MiB over the 100 MiB input (whole-file AEAD: input, output and libsodium's heap copies)`);
}

void main();
