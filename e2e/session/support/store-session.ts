import type { Page } from "playwright-core";

/**
 * Stores a refresh token the way the browser vault does (AES-GCM under a key kept in IndexedDB,
 * the entry's name as additional data), with the record of the server it belongs to. The page
 * must be reloaded afterwards to boot with it.
 */
export async function storeSession(page: Page, refreshToken: string, apiUrl: string): Promise<void> {
  // The first load must have finished with its own vault first: an entry sealed under another
  // key is dropped by the vault the moment it reads it.
  await page.locator('[data-testid="auth-flow"], [data-testid="app-shell"]').first().waitFor({ timeout: 15_000 });
  await page.evaluate(
    async ({ refreshToken, apiUrl }) => {
      const key = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open("vexo-vault", 1);
        open.onupgradeneeded = () => open.result.createObjectStore("keys");
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      await new Promise<void>((resolve, reject) => {
        const tx = db.transaction("keys", "readwrite");
        tx.objectStore("keys").put(key, "aes-gcm");
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      });
      db.close();
      const name = "refresh_token";
      const nonce = crypto.getRandomValues(new Uint8Array(12));
      const sealed = new Uint8Array(
        await crypto.subtle.encrypt(
          { name: "AES-GCM", iv: nonce, additionalData: new TextEncoder().encode(name) },
          key,
          new TextEncoder().encode(refreshToken),
        ),
      );
      const b64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
      localStorage.setItem(`vexo.vault.${name}`, `${b64(nonce)}.${b64(sealed)}`);
      localStorage.setItem("vexo.sessionServer", apiUrl);
    },
    { refreshToken, apiUrl },
  );
}
