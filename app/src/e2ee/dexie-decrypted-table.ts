import { z } from "zod";
import type { LocalDb } from "../db/local-db";
import type { DecryptedTable, SealedDecryptedRow } from "./local-store";

// The database is outside this module's control (an older build, another client, a hand-edited
// profile): a row of another shape is treated as absent rather than handed on.
const sealedRowSchema = z.object({
  id: z.string(),
  doriId: z.string(),
  createdAt: z.string(),
  sealed: z.string(),
  nonce: z.string(),
});

function readRow(value: unknown): SealedDecryptedRow | undefined {
  const parsed = sealedRowSchema.safeParse(value);
  return parsed.success ? parsed.data : undefined;
}

/** The `decrypted` store of the local database, as E2ee's storage seam. */
export class DexieDecryptedTable implements DecryptedTable {
  constructor(private readonly db: LocalDb) {}

  put(row: SealedDecryptedRow): Promise<string> {
    return this.db.decrypted.put(row);
  }

  async get(id: string): Promise<SealedDecryptedRow | undefined> {
    return readRow(await this.db.decrypted.get(id));
  }

  /**
   * Walks one cursor from the greatest id down and closes it at the first false answer, so a
   * search that is satisfied early reads only the rows it needed, however large the store.
   */
  async eachNewestFirst(visit: (row: SealedDecryptedRow) => boolean): Promise<void> {
    await this.db.decrypted
      .reverse()
      .until((value) => {
        const row = readRow(value);
        return row !== undefined && !visit(row);
      })
      .each(() => undefined);
  }

  clear(): Promise<void> {
    return this.db.decrypted.clear();
  }
}
