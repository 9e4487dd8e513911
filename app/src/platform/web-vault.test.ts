import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DB_NAME, KEY_ID, STORE, createWebVault } from "./web-vault";

const SEALED_FORM = /^[A-Za-z0-9+/]+={0,2}\.[A-Za-z0-9+/]+={0,2}$/;

function readStoredKey(): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(DB_NAME, 1);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const get = db.transaction(STORE, "readonly").objectStore(STORE).get(KEY_ID);
      get.onsuccess = () => {
        db.close();
        resolve(get.result);
      };
    };
  });
}

beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("sealed vault", () => {
  it("answers null for a name never set", async () => {
    expect(await createWebVault().get("refresh_token")).toBeNull();
  });

  it("stores a nonce and a sealed part, never the value, and opens it again", async () => {
    const vault = createWebVault();
    await vault.set("refresh_token", "secret-token-value");
    const stored = localStorage.getItem("vexo.vault.refresh_token") ?? "";
    expect(stored).toMatch(SEALED_FORM);
    expect(stored).not.toContain("secret");
    const [nonce, sealed] = stored.split(".");
    expect(atob(nonce ?? "")).toHaveLength(12);
    // AES-GCM output: the ciphertext (as long as the plaintext) followed by a 16-byte tag.
    expect(atob(sealed ?? "")).toHaveLength("secret-token-value".length + 16);
    expect(await vault.get("refresh_token")).toBe("secret-token-value");
    expect(await createWebVault().get("refresh_token")).toBe("secret-token-value");
  });

  it("keeps its key non-extractable in IndexedDB", async () => {
    await createWebVault().set("e2ee_sk", "x");
    const key = (await readStoredKey()) as CryptoKey;
    expect(key).toBeInstanceOf(CryptoKey);
    expect(key.extractable).toBe(false);
    expect(key.algorithm).toMatchObject({ name: "AES-GCM", length: 256 });
    await expect(crypto.subtle.exportKey("raw", key)).rejects.toThrow();
  });

  it("seals the same value differently every time", async () => {
    const vault = createWebVault();
    await vault.set("a", "same");
    const first = localStorage.getItem("vexo.vault.a");
    await vault.set("a", "same");
    expect(localStorage.getItem("vexo.vault.a")).not.toBe(first);
  });

  it.each([
    { name: "moved under another name", damage: (text: string) => text, under: "e2ee_sk" },
    { name: "with one character of the sealed part changed", damage: (t: string) => t.slice(0, -3) + (t.at(-3) === "A" ? "B" : "A") + t.slice(-2), under: "refresh_token" },
    { name: "without its nonce", damage: (t: string) => t.split(".")[1] ?? "", under: "refresh_token" },
    { name: "that is not base64", damage: () => "***.***", under: "refresh_token" },
    { name: "with a short nonce", damage: (t: string) => `AAAA.${t.split(".")[1]}`, under: "refresh_token" },
  ])("answers null for an entry $name, and removes it", async ({ damage, under }) => {
    const vault = createWebVault();
    await vault.set("refresh_token", "value");
    const text = localStorage.getItem("vexo.vault.refresh_token") ?? "";
    localStorage.setItem(`vexo.vault.${under}`, damage(text));
    expect(await vault.get(under)).toBeNull();
    expect(localStorage.getItem(`vexo.vault.${under}`)).toBeNull();
  });

  it("reads old entries as absent after IndexedDB was cleared, and works with the new key", async () => {
    await createWebVault().set("refresh_token", "old");
    vi.stubGlobal("indexedDB", new IDBFactory());
    const vault = createWebVault();
    expect(await vault.get("refresh_token")).toBeNull();
    expect(localStorage.getItem("vexo.vault.refresh_token")).toBeNull();
    await vault.set("refresh_token", "new");
    expect(await createWebVault().get("refresh_token")).toBe("new");
  });

  it("deletes an entry", async () => {
    const vault = createWebVault();
    await vault.set("e2ee_pk", "pk");
    await vault.delete("e2ee_pk");
    expect(localStorage.getItem("vexo.vault.e2ee_pk")).toBeNull();
    expect(await vault.get("e2ee_pk")).toBeNull();
  });

  it("resolves its key once for concurrent first operations", async () => {
    const generate = vi.spyOn(crypto.subtle, "generateKey");
    const vault = createWebVault();
    await Promise.all([vault.set("a", "1"), vault.set("b", "2"), vault.get("c")]);
    expect(generate).toHaveBeenCalledTimes(1);
    expect([await vault.get("a"), await vault.get("b")]).toEqual(["1", "2"]);
    generate.mockRestore();
  });

  it("two pages creating the key at once end with one key, so neither loses its values", async () => {
    const first = createWebVault();
    const second = createWebVault();
    await Promise.all([first.set("from_first", "1"), second.set("from_second", "2")]);
    const third = createWebVault();
    expect(await third.get("from_first")).toBe("1");
    expect(await third.get("from_second")).toBe("2");
  });

  it("rejects with the browser's error when local storage refuses a write", async () => {
    const vault = createWebVault();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    try {
      await expect(vault.set("refresh_token", "x")).rejects.toThrow("quota");
    } finally {
      setItem.mockRestore();
    }
  });
});

describe("vault without IndexedDB", () => {
  beforeEach(() => {
    vi.stubGlobal("indexedDB", undefined);
  });

  it("keeps values in memory only and writes nothing to any storage", async () => {
    const vault = createWebVault();
    expect(await vault.get("refresh_token")).toBeNull();
    await vault.set("refresh_token", "in-memory");
    expect(await vault.get("refresh_token")).toBe("in-memory");
    expect(localStorage.length).toBe(0);
    // A reload starts with a new vault object and nothing in it.
    expect(await createWebVault().get("refresh_token")).toBeNull();
  });

  it("ignores a sealed entry left from before but deletes it on request", async () => {
    localStorage.setItem("vexo.vault.refresh_token", "AAAAAAAAAAAAAAAA.AAAAAAAAAAAAAAAAAAAAAA==");
    const vault = createWebVault();
    expect(await vault.get("refresh_token")).toBeNull();
    expect(localStorage.getItem("vexo.vault.refresh_token")).not.toBeNull();
    await vault.set("refresh_token", "mem");
    await vault.delete("refresh_token");
    expect(localStorage.getItem("vexo.vault.refresh_token")).toBeNull();
    expect(await vault.get("refresh_token")).toBeNull();
  });

  it("falls back in the same way when IndexedDB cannot be opened", async () => {
    vi.stubGlobal("indexedDB", {
      open() {
        const request = { error: null } as unknown as IDBOpenDBRequest;
        queueMicrotask(() => request.onerror?.(new Event("error")));
        return request;
      },
    });
    const vault = createWebVault();
    await vault.set("e2ee_sk", "sk");
    expect(await vault.get("e2ee_sk")).toBe("sk");
    expect(localStorage.length).toBe(0);
  });
});
