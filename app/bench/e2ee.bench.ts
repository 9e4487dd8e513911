// Sealing and file encryption against the bare libsodium calls doing the same work, in one
// process. Run: npx tsx app/bench/e2ee.bench.ts (from the repository root).
import { randomFillSync } from "node:crypto";
import type { DeviceKey } from "@vexo/shared";
import { decryptFile, encryptFile, generateKeyPair, fromBase64Url, utf8 } from "../src/e2ee/crypto";
import { E2ee } from "../src/e2ee/e2ee";
import { MemoryDecryptedTable } from "../src/e2ee/local-store";
import { cryptoReady, sodium } from "../src/e2ee/sodium";

const DEVICES = 64;
const FILE_BYTES = 100 * 1024 * 1024;

const elapsedMs = (start: bigint) => Number(process.hrtime.bigint() - start) / 1e6;

function best(runs: number, work: () => unknown): number {
  let fastest = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const start = process.hrtime.bigint();
    work();
    fastest = Math.min(fastest, elapsedMs(start));
  }
  return fastest;
}

/** Best times of both, their runs taken in turn so that neither gets the warmer process. */
async function bestOfEach(runs: number, ours: () => unknown, raw: () => unknown): Promise<[number, number]> {
  let fastestOurs = Infinity;
  let fastestRaw = Infinity;
  for (let i = 0; i < runs; i += 1) {
    let start = process.hrtime.bigint();
    await ours();
    fastestOurs = Math.min(fastestOurs, elapsedMs(start));
    start = process.hrtime.bigint();
    raw();
    fastestRaw = Math.min(fastestRaw, elapsedMs(start));
  }
  return [fastestOurs, fastestRaw];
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
  const [sealMs, rawSealMs] = await bestOfEach(30, () => e2ee.seal("chat", "msg", "me", payload), rawSeal);
  report(`seal 1 KiB for ${DEVICES} devices`, sealMs, rawSealMs);

  // libsodium's own randombytes_buf draws four bytes per call into JavaScript (about 6 s per
  // MiB under Node), so 100 MiB of input from it takes many minutes: the input comes from Node.
  const file = randomFillSync(new Uint8Array(FILE_BYTES));
  const ad = utf8.encode("vexo:file:v1");
  const key = sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  const nonce = sodium.randombytes_buf(24);
  const rawFile = () => {
    const ct = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(file, ad, null, nonce, key);
    sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ct, ad, nonce, key);
  };
  const ourFile = () => {
    const { encrypted, secret } = encryptFile(file);
    const back = decryptFile(encrypted, secret);
    if (back.length !== file.length || back[FILE_BYTES - 1] !== file[FILE_BYTES - 1]) throw new Error("file did not round-trip");
  };
  // One run of ours alone first, so the process's peak and libsodium's heap so far are that
  // path's own (the heap never shrinks: once the primitives have grown it, it stays grown).
  const residentBefore = mib(process.memoryUsage().rss);
  const heapBefore = mib(wasmHeapBytes());
  ourFile();
  const peak = mib(process.resourceUsage().maxRSS * 1024);
  const residentAfter = mib(process.memoryUsage().rss);
  const heapAfterOurs = mib(wasmHeapBytes());
  const [fileMs, rawFileMs] = await bestOfEach(5, ourFile, rawFile);
  const heapAfterRaw = mib(wasmHeapBytes());
  report("seal and open a 100 MiB file", fileMs, rawFileMs);
  console.log(
    `file path memory: resident ${residentBefore} MiB with the input loaded, peak ${peak} MiB ` +
      `(${(peak - residentBefore).toFixed(0)} MiB over it, ${((peak - residentBefore) / (FILE_BYTES / 2 ** 20)).toFixed(1)}x the file; ` +
      `the sealed and the opened copy are 200 MiB of it), resident after ${residentAfter} MiB`,
  );
  console.log(
    `libsodium heap: ${heapBefore} MiB before, ${heapAfterOurs} MiB after the chunked path, ` +
      `${heapAfterRaw} MiB after the one-shot primitives`,
  );
}

/** libsodium's WebAssembly memory, which grows to the largest call's buffers and never shrinks. */
const wasmHeapBytes = () => (sodium as unknown as { libsodium: { HEAPU8: Uint8Array } }).libsodium.HEAPU8.length;

const mib = (bytes: number) => Math.round(bytes / 2 ** 20);

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
