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

  async put(row: SealedDecryptedRow): Promise<string> {
    return (await this.table()).put(row);
  }

  async get(id: string): Promise<SealedDecryptedRow | undefined> {
    return readRow(await (await this.table()).get(id));
  }

  /**
   * Walks one cursor from the greatest id down and closes it at the first false answer, so a
   * search that is satisfied early reads only the rows it needed, however large the store.
   */
  async eachNewestFirst(visit: (row: SealedDecryptedRow) => boolean): Promise<void> {
    await (await this.table())
      .reverse()
      .until((value) => {
        const row = readRow(value);
        return row !== undefined && !visit(row);
      })
      .each(() => undefined);
  }

  async clear(): Promise<void> {
    await (await this.table()).clear();
  }

  private async table() {
    return (await this.db.tables()).decrypted;
  }
}
