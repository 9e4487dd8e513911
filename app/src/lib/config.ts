import { WS_PATH } from "@vexo/shared/constants";
import { platform } from "@/platform";
import { SECURE_KEYS } from "./secure-keys";
import {
  API_URL_KEY,
  LAN_KEPT_KEY,
  defaultApiUrl,
  normaliseAddress,
  openLocalStorage,
  resolveApiUrl,
  socketUrl,
} from "./server-address";

export { validateApiUrl } from "./server-address";

// Who the page talks to is decided once, at page start; changing the server reloads the page.

export const APP_VERSION: string = __VEXO_APP_VERSION__;

export const DEFAULT_API_URL: string = defaultApiUrl(import.meta.env.VITE_VEXO_API_URL);

export const API_URL: string = resolveApiUrl(openLocalStorage(), DEFAULT_API_URL);

export const USING_CUSTOM_SERVER: boolean = API_URL !== DEFAULT_API_URL;

export const WS_URL: string = socketUrl(API_URL, WS_PATH);

function snapshot(storage: Storage): Array<[string, string | null]> {
  return [API_URL_KEY, LAN_KEPT_KEY].map((key) => [key, storage.getItem(key)]);
}

function restore(storage: Storage, entries: Array<[string, string | null]>): void {
  try {
    for (const [key, value] of entries) {
      if (value === null) storage.removeItem(key);
      else storage.setItem(key, value);
    }
  } catch {
    // Storage that refused the change may refuse this too; nothing more can be done.
  }
}

/**
 * Stores (or, for null, empty or the default, clears) the custom server address and reloads.
 * An address the user sets here stays in use even when it is a private one.
 *
 * The stored session belongs to the server that issued it: when the server in use changes, the
 * refresh token is deleted first, so it is never offered to a server it was not issued by. If it
 * cannot be deleted the address stays as it was and the error reaches the caller.
 */
export async function changeApiUrl(value: string | null): Promise<void> {
  const storage = openLocalStorage();
  if (!storage) return;
  let previous: Array<[string, string | null]>;
  try {
    previous = snapshot(storage);
  } catch {
    return;
  }
  try {
    if (value && value !== DEFAULT_API_URL) {
      storage.setItem(API_URL_KEY, value);
      storage.setItem(LAN_KEPT_KEY, "1");
    } else {
      storage.removeItem(API_URL_KEY);
      storage.removeItem(LAN_KEPT_KEY);
    }
  } catch {
    restore(storage, previous);
    return;
  }

  const next = value && value !== DEFAULT_API_URL ? normaliseAddress(value) : DEFAULT_API_URL;
  if (next !== API_URL) {
    try {
      await platform().secureStore.delete(SECURE_KEYS.refreshToken);
    } catch (error) {
      restore(storage, previous);
      throw error;
    }
  }
  window.location.reload();
}
