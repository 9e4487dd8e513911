import { openLocalStorage } from "../server-address";

/** Which server issued the stored refresh token. */
export const SESSION_SERVER_KEY = "vexo.sessionServer";

/**
 * The stored session belongs to the server that issued it. The address in use can change without
 * the token being deleted first (an address dropped at start, a build with another default, the
 * setting changed in another page), so the token is only ever offered to the server recorded with it.
 */
export interface ServerBinding {
  /** The server recorded with the stored session, or null when none is recorded. */
  read(): string | null;
  write(server: string): void;
  remove(): void;
}

export function localServerBinding(storage: Storage | null = openLocalStorage()): ServerBinding {
  return {
    read: () => storage?.getItem(SESSION_SERVER_KEY) ?? null,
    write: (server) => {
      if (!storage) throw new Error("local storage is unavailable");
      storage.setItem(SESSION_SERVER_KEY, server);
    },
    remove: () => storage?.removeItem(SESSION_SERVER_KEY),
  };
}
