export { LocalDb, LOCAL_DB_NAME, type LocalTables } from "./local-db";
export type { DecryptedMessage, OutboxFile, OutboxItem, OutboxStatus, SealedDecryptedRow } from "./records";
