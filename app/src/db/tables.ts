import Dexie, { type Table } from "dexie";
import type { OutboxItem, SealedDecryptedRow } from "./records";

/**
 * The page's IndexedDB database, opened through `LocalDb`: queued messages and the sealed
 * copies of opened plaintexts.
 * Every transaction is strict, because a relaxed commit may report success before a queued
 * message is on disk, and a crash right after would lose it.
 */
export class LocalTables extends Dexie {
  outbox!: Table<OutboxItem, string>;
  decrypted!: Table<SealedDecryptedRow, string>;

  constructor(name: string, options: { indexedDB?: IDBFactory; IDBKeyRange?: typeof IDBKeyRange } = {}) {
    super(name, { ...options, chromeTransactionDurability: "strict" });
    // Stored databases carry these exact schemas; the keys come from the records themselves.
    this.version(1).stores({ outbox: "clientMsgId, doriId, createdAt" });
    this.version(2).stores({
      outbox: "clientMsgId, doriId, createdAt",
      decrypted: "id, doriId, createdAt",
    });
  }
}
