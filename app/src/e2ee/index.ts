export * from "./create-e2ee";
export * from "./crypto";
export * from "./dexie-decrypted-table";
export * from "./e2ee";
export * from "./errors";
export * from "./local-store";
export * from "./payload";
export * from "./safety-number";
export { cryptoReady } from "./sodium";
