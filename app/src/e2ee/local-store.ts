import { z } from "zod";
import type { SealedDecryptedRow } from "../db/records";
import { fromBase64Url, toBase64Url, utf8, type RandomSource, systemRandom } from "./crypto";
import { outboxFileSchema, type OutboxFile } from "./payload";
import { sodium } from "./sodium";

/** One opened or sent plaintext, as the page uses it. */
export interface DecryptedMessage {
  id: string;
  doriId: string;
  body: string;
  files: OutboxFile[];
  createdAt: string;
}

// The row is the local database's record; it is defined there so the store's type is its own.
export type { SealedDecryptedRow };

/** The storage seam; the local database's `decrypted` table fits it. */
export interface DecryptedTable {
  put(row: SealedDecryptedRow): Promise<unknown>;
  get(id: string): Promise<SealedDecryptedRow | undefined>;
  /** Rows from the greatest id down, until `visit` answers false. */
  eachNewestFirst(visit: (row: SealedDecryptedRow) => boolean): Promise<void>;
  clear(): Promise<void>;
}

const sealedContentSchema = z.object({ body: z.string(), files: z.array(outboxFileSchema) });

const LOCAL_KEY_CONTEXT = "vexo:local:v1";

/** The local key follows from the device secret, so it lives only where that secret lives. */
export function deriveLocalKey(deviceSecret: Uint8Array): Uint8Array {
  return sodium.crypto_generichash(32, utf8.encode(LOCAL_KEY_CONTEXT), deviceSecret);
}

// Binding each row to its id stops a copied row from passing for another message.
const rowAd = (id: string) => utf8.encode(`${LOCAL_KEY_CONTEXT}|${id}`);

export class SealedDecryptedStore {
  constructor(
    private readonly table: DecryptedTable,
    private readonly random: RandomSource = systemRandom,
  ) {}

  put(key: Uint8Array, record: DecryptedMessage): Promise<unknown> {
    const nonce = this.random(24);
    const content = utf8.encode(JSON.stringify({ body: record.body, files: record.files }));
    const sealed = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(content, rowAd(record.id), null, nonce, key);
    return this.table.put({
      id: record.id,
      doriId: record.doriId,
      createdAt: record.createdAt,
      sealed: toBase64Url(sealed),
      nonce: toBase64Url(nonce),
    });
  }

  /** Undefined when there is no row, or it does not open under this key. */
  async get(key: Uint8Array, id: string): Promise<DecryptedMessage | undefined> {
    const row = await this.table.get(id);
    return row ? unseal(key, row) : undefined;
  }

  /** Up to `limit` rows whose body passes `match`, newest ids first. */
  async newestMatching(
    key: Uint8Array,
    match: (body: string) => boolean,
    limit: number,
  ): Promise<DecryptedMessage[]> {
    const found: DecryptedMessage[] = [];
    if (limit <= 0) return found;
    await this.table.eachNewestFirst((row) => {
      const record = unseal(key, row);
      if (record && match(record.body)) found.push(record);
      return found.length < limit;
    });
    return found;
  }

  clear(): Promise<void> {
    return this.table.clear();
  }
}

function unseal(key: Uint8Array, row: SealedDecryptedRow): DecryptedMessage | undefined {
  try {
    const content = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
      null,
      fromBase64Url(row.sealed),
      rowAd(row.id),
      fromBase64Url(row.nonce, 24),
      key,
    );
    const parsed = sealedContentSchema.safeParse(JSON.parse(utf8.decode(content)));
    if (!parsed.success) return undefined;
    return { id: row.id, doriId: row.doriId, createdAt: row.createdAt, ...parsed.data };
  } catch {
    return undefined;
  }
}

/** A table kept in memory: for tests, and for a page without IndexedDB. */
export class MemoryDecryptedTable implements DecryptedTable {
  readonly rows = new Map<string, SealedDecryptedRow>();

  async put(row: SealedDecryptedRow): Promise<void> {
    this.rows.set(row.id, { ...row });
  }

  async get(id: string): Promise<SealedDecryptedRow | undefined> {
    const row = this.rows.get(id);
    return row && { ...row };
  }

  async eachNewestFirst(visit: (row: SealedDecryptedRow) => boolean): Promise<void> {
    const ids = [...this.rows.keys()].sort().reverse();
    for (const id of ids) if (!visit({ ...this.rows.get(id)! })) return;
  }

  async clear(): Promise<void> {
    this.rows.clear();
  }
}
