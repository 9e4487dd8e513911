import { isPrivateHost } from "./private-host";

export const API_URL_KEY = "vexo.apiUrl";
export const LAN_KEPT_KEY = "vexo.apiUrl.lanKept";

/** The development server this machine runs (`make run`). */
export const LOCAL_DEV_API_URL = "http://127.0.0.1:3000";

/** Blanks at both ends cut, then every trailing `/`. */
export function normaliseAddress(text: string): string {
  return text.trim().replace(/\/+$/, "");
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** The server origin a build ships with; an empty build setting means the development server. */
export function defaultApiUrl(buildSetting: string | undefined): string {
  const normalised = normaliseAddress(buildSetting ?? "");
  return normalised === "" ? LOCAL_DEV_API_URL : normalised;
}

export function openLocalStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * The custom address stored on this device, or null. Early builds had no public server and
 * testers pointed them at a computer on their own network; once a build ships with a public
 * server such a saved address only breaks it, so it is dropped — unless the user chose it in
 * this installation.
 */
export function readStoredAddress(storage: Storage | null, defaultUrl: string): string | null {
  if (!storage) return null;
  let stored: string | null;
  let lanKept: string | null;
  try {
    stored = storage.getItem(API_URL_KEY);
    lanKept = storage.getItem(LAN_KEPT_KEY);
  } catch {
    return null;
  }
  if (!stored) return null;
  const url = parseUrl(stored);
  const defaultHost = parseUrl(defaultUrl)?.host ?? "";
  if (url && !isPrivateHost(defaultHost) && isPrivateHost(url.host) && lanKept === null) {
    try {
      storage.removeItem(API_URL_KEY);
    } catch {
      // Dropped for this start all the same.
    }
    return null;
  }
  return stored;
}

export function resolveApiUrl(storage: Storage | null, defaultUrl: string): string {
  return normaliseAddress(readStoredAddress(storage, defaultUrl) ?? defaultUrl);
}

/** `http` becomes `ws` and `https` becomes `wss`. */
export function socketUrl(apiUrl: string, path: string): string {
  return apiUrl.replace(/^http/, "ws") + path;
}

/** The origin of an http or https address, or null. */
export function validateApiUrl(value: string): string | null {
  const url = parseUrl(normaliseAddress(value));
  if (!url || (url.protocol !== "http:" && url.protocol !== "https:")) return null;
  return url.origin;
}
