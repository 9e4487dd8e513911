import { fromBase64, toBase64 } from "@/lib/base64";
import type { SecureStore } from "./types";

// The browser build's secret store. Values sit in local storage sealed with AES-GCM under a key
// kept in IndexedDB as a non-extractable CryptoKey, so a copy of local storage alone opens nothing.
// The entry's name is the additional data: a sealed value moved under another name does not open.
export const DB_NAME = "vexo-vault";
export const STORE = "keys";
export const KEY_ID = "aes-gcm";
export const PREFIX = "vexo.vault.";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("IndexedDB request failed"));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  const open = indexedDB.open(DB_NAME, 1);
  open.onupgradeneeded = () => {
    if (!open.result.objectStoreNames.contains(STORE)) open.result.createObjectStore(STORE);
  };
  return request(open);
}

function isAesKey(value: unknown): value is CryptoKey {
  return typeof CryptoKey !== "undefined" && value instanceof CryptoKey;
}

/**
 * Stores `fresh` unless another page stored a key first, and answers whichever key is stored.
 * Reading and writing inside one read-write transaction makes creation atomic across pages, so
 * two pages never end up sealing with different keys.
 */
function storeIfAbsent(db: IDBDatabase, fresh: CryptoKey): Promise<CryptoKey> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, "readwrite");
    const store = tx.objectStore(STORE);
    let result: CryptoKey = fresh;
    const read = store.get(KEY_ID);
    read.onsuccess = () => {
      if (isAesKey(read.result)) result = read.result;
      else store.put(fresh, KEY_ID);
    };
    tx.oncomplete = () => resolve(result);
    tx.onerror = () => reject(tx.error ?? new Error("IndexedDB request failed"));
    tx.onabort = () => reject(tx.error ?? new Error("IndexedDB request failed"));
  });
}

async function resolveKey(): Promise<CryptoKey | null> {
  if (typeof indexedDB === "undefined" || !globalThis.crypto?.subtle) return null;
  let db: IDBDatabase | undefined;
  try {
    db = await openDatabase();
    const existing = await request(db.transaction(STORE, "readonly").objectStore(STORE).get(KEY_ID));
    if (isAesKey(existing)) return existing;
    const fresh = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, [
      "encrypt",
      "decrypt",
    ]);
    return await storeIfAbsent(db, fresh);
  } catch {
    return null;
  } finally {
    db?.close();
  }
}

function storageKey(name: string): string {
  return PREFIX + name;
}

async function seal(key: CryptoKey, name: string, value: string): Promise<string> {
  const nonce = crypto.getRandomValues(new Uint8Array(12));
  const sealed = await crypto.subtle.encrypt(
    { name: "AES-GCM", iv: nonce, additionalData: encoder.encode(name) },
    key,
    encoder.encode(value),
  );
  return `${toBase64(nonce)}.${toBase64(new Uint8Array(sealed))}`;
}

async function open(key: CryptoKey, name: string, text: string): Promise<string> {
  const [noncePart, sealedPart] = text.split(".");
  if (noncePart === undefined || sealedPart === undefined) throw new Error("malformed entry");
  const plain = await crypto.subtle.decrypt(
    {
      name: "AES-GCM",
      iv: fromBase64(noncePart) as Uint8Array<ArrayBuffer>,
      additionalData: encoder.encode(name),
    },
    key,
    fromBase64(sealedPart) as Uint8Array<ArrayBuffer>,
  );
  return decoder.decode(plain);
}

export function createWebVault(): SecureStore {
  let keyResolution: Promise<CryptoKey | null> | undefined;
  const vaultKey = () => (keyResolution ??= resolveKey());
  // Fallback mode only: where the browser offers no IndexedDB or Web Crypto, values live here
  // for the page's life and nothing is written to any storage.
  const memory = new Map<string, string>();

  return {
    async get(name) {
      const key = await vaultKey();
      if (!key) return memory.get(name) ?? null;
      const text = localStorage.getItem(storageKey(name));
      if (!text) return null;
      try {
        return await open(key, name, text);
      } catch {
        // Sealed under a key that is gone, altered, or not ours: it can never open again.
        localStorage.removeItem(storageKey(name));
        return null;
      }
    },
    async set(name, value) {
      const key = await vaultKey();
      if (!key) {
        memory.set(name, value);
        return;
      }
      localStorage.setItem(storageKey(name), await seal(key, name, value));
    },
    async delete(name) {
      await vaultKey();
      localStorage.removeItem(storageKey(name));
      memory.delete(name);
    },
  };
}
