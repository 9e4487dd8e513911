import type { LocalDb } from "../db/local-db";
import type { SecureStore } from "../platform/types";
import type { RandomSource } from "./crypto";
import { DexieDecryptedTable } from "./dexie-decrypted-table";
import { E2ee, type E2eeKeysApi } from "./e2ee";

export interface CreateE2eeDeps {
  api: E2eeKeysApi;
  store: SecureStore;
  db: LocalDb;
  deviceId: () => string | Promise<string>;
  random?: RandomSource;
  now?: () => number;
}

/** E2ee over the page's own database: its sealed plaintexts live in the `decrypted` store. */
export function createE2ee({ db, ...deps }: CreateE2eeDeps): E2ee {
  return new E2ee({ ...deps, decrypted: new DexieDecryptedTable(db) });
}
