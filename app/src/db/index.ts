export { LocalDb, LOCAL_DB_NAME } from "./local-db";
export type { DecryptedMessage, OutboxFile, OutboxItem, OutboxStatus, SealedDecryptedRow } from "./records";
