export { Outbox, ACK_TIMEOUT_MS, RETRY_BASE_MS, RETRY_CAP_MS } from "./outbox";
export type { EnqueueOptions } from "./outbox";
export type { OutboxApi, OutboxClock, OutboxDeps, OutboxRealtime } from "./outbox-deps";
