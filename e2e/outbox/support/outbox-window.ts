import type { OutboxItem } from "../../../app/src/db";

/** What the test page needs to wire an outbox to a server. */
export interface OutboxPageConfig {
  /** REST base URL and socket URL, both through the relay so that stopping it cuts both. */
  apiUrl: string;
  wsUrl: string;
  accessToken: string;
  meId: string;
  /** A database per test: one browser profile serves the whole suite. */
  dbName: string;
  /** The wait for a message's acknowledgement, short so that a late one is seen quickly. */
  ackTimeoutMs: number;
}

export interface Attempt {
  clientMsgId: string;
  via: "socket" | "rest";
}

/** What the test page puts on `window` for the tests to drive. */
export interface OutboxPage {
  /** Builds the database, clients and outbox, restores the queue and connects. */
  start(config: OutboxPageConfig): Promise<void>;
  enqueue(doriId: string, body: string): Promise<string>;
  /** Queues a message and discards it before anything else runs on the page. */
  enqueueAndDiscard(doriId: string, body: string): Promise<string>;
  discard(clientMsgId: string): Promise<void>;
  flush(): Promise<void>;
  /** Connects again at once instead of after the back-off. */
  reconnect(): void;
  status(): string;
  /** The store's items, as the screens see them. */
  items(): OutboxItem[];
  /** The records of the `outbox` table, read from IndexedDB, oldest first. */
  table(): Promise<OutboxItem[]>;
  /** Every send the outbox made, in order. */
  attempts(): Attempt[];
  /** The `clientMsgId` of every message the outbox reported as sent, in order. */
  sent(): string[];
}

declare global {
  interface Window {
    outboxPage: OutboxPage;
    outboxReady: boolean;
  }
}

export {};
