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

/**
 * How long a written row waits for others to share its commit: every commit of the local
 * database is strict, one a message would make a busy chat write at disk speed, and nobody
 * waits for these rows (the plaintext cache answers for them meanwhile).
 */
export const DECRYPTED_GROUP_MS = 16;

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

/**
 * The `decrypted` store of the local database, as E2ee's storage seam. Rows written close
 * together commit in one transaction, one transaction at a time; every read sees them.
 */
export class DexieDecryptedTable implements DecryptedTable {
  /** Rows not yet committed, by id: a later row for the same id replaces the earlier one. */
  private waiting = new Map<string, SealedDecryptedRow>();
  private waiters: Waiter[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** The last transaction asked for; each starts after the one before has ended. */
  private writing: Promise<void> = Promise.resolve();

  constructor(private readonly db: LocalDb) {}

  async put(row: SealedDecryptedRow): Promise<string> {
    this.waiting.set(row.id, { ...row });
    const committed = new Promise<void>((resolve, reject) => this.waiters.push({ resolve, reject }));
    this.timer ??= setTimeout(() => void this.commit(), DECRYPTED_GROUP_MS);
    await committed;
    return row.id;
  }

  async get(id: string): Promise<SealedDecryptedRow | undefined> {
    const held = this.waiting.get(id);
    if (held !== undefined) return readRow({ ...held });
    await this.writing;
    return readRow(await (await this.table()).get(id));
  }

  /**
   * Walks one cursor from the greatest id down and closes it at the first false answer, so a
   * search that is satisfied early reads only the rows it needed, however large the store.
   */
  async eachNewestFirst(visit: (row: SealedDecryptedRow) => boolean): Promise<void> {
    await this.commit();
    await (await this.table())
      .reverse()
      .until((value) => {
        const row = readRow(value);
        return row !== undefined && !visit(row);
      })
      .each(() => undefined);
  }

  /** Empties the store; rows still waiting are given up, their writes answered by the clearing. */
  clear(): Promise<void> {
    this.waiting.clear();
    return this.enqueue(async () => (await this.table()).clear());
  }

  /** Commits the waiting rows now; answers when every transaction asked for so far has ended. */
  private commit(): Promise<void> {
    if (this.waiting.size === 0) return this.writing.catch(() => undefined);
    const rows = [...this.waiting.values()];
    this.waiting = new Map();
    return this.enqueue(async () => (await this.table()).bulkPut(rows)).catch(() => undefined);
  }

  /** The store, opened with the database the first time anything asks for it. */
  private async table() {
    return (await this.db.tables()).decrypted;
  }

  private enqueue(write: () => Promise<unknown>): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const waiters = this.waiters;
    this.waiters = [];
    const done = this.writing.catch(() => undefined).then(write);
    this.writing = done.then(
      () => waiters.forEach((w) => w.resolve()),
      (error: unknown) => {
        waiters.forEach((w) => w.reject(error));
        throw error;
      },
    );
    return this.writing;
  }
}
