import type { LocalTables } from "./tables";

export const LOCAL_DB_NAME = "vexo-chat";

export type { LocalTables };

type Open = () => Promise<LocalTables>;

interface Options {
  indexedDB?: IDBFactory;
  IDBKeyRange?: typeof IDBKeyRange;
}

/**
 * The page's local database, opened the first time something reads or writes it: its library
 * comes with that first use, so a start that never queues or opens a message (a signed-out one)
 * neither loads nor evaluates it.
 */
export class LocalDb {
  private opening: Promise<LocalTables> | undefined;
  private readonly open: Open;

  constructor(name: string = LOCAL_DB_NAME, options: Options = {}) {
    this.open = () => import("./tables").then(({ LocalTables }) => new LocalTables(name, options));
  }

  /** A database over tables already open (tests hand in their own). */
  static over(tables: LocalTables): LocalDb {
    const db = new LocalDb();
    db.opening = Promise.resolve(tables);
    return db;
  }

  /** The tables; the first call loads the library and opens the database. */
  tables(): Promise<LocalTables> {
    // A failed load is not kept, so that the next use asks again.
    this.opening ??= this.open().catch((error: unknown) => {
      this.opening = undefined;
      throw error;
    });
    return this.opening;
  }
}
