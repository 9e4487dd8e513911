import type { Message, SendMessageBodyInput } from "@vexo/shared";
import type { LocalDb, OutboxItem } from "@/db";
import type { OutboxStore } from "@/stores/outbox";

/** What the outbox needs of the realtime client. */
export interface OutboxRealtime {
  readonly current: string;
  sendMessage(doriId: string, body: SendMessageBodyInput, timeoutMs?: number): Promise<Message>;
}

/** What the outbox needs of the REST endpoint table. */
export interface OutboxApi {
  /** Answers the stored message; nothing only from a server that broke the protocol. */
  chats: { send(doriId: string, body: SendMessageBodyInput): Promise<Message | undefined> };
}

/** Timers behind the retry of items the server could not take yet; tests drive their own. */
export interface OutboxClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

export interface OutboxDeps {
  db: LocalDb;
  api: OutboxApi;
  realtime: OutboxRealtime;
  prepare?: (item: OutboxItem) => Promise<SendMessageBodyInput> | SendMessageBodyInput;
  onSent: (message: Message, item: OutboxItem) => void;
  store?: OutboxStore;
  clock?: OutboxClock;
  uuid?: () => string;
}

export const systemClock: OutboxClock = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};
