export { RealtimeClient, ACK_TIMEOUT_MS, type RealtimeOptions } from "./client";
export { backoffDelay } from "./backoff";
export type { RealtimeStatus } from "./status";
