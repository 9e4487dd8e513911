/** What the benchmark page needs to reach the development server. */
export interface OutboxBenchConfig {
  /** A REST address nothing listens on: while the socket is down the server is unreachable. */
  apiUrl: string;
  wsUrl: string;
  accessToken: string;
  meId: string;
  messages: number;
  /** Whether the server's echo of an own message settles the item, as the app wires it. */
  acknowledgeEcho: boolean;
}

export interface DirectRound {
  /** From asking for the connection until it was online. */
  connectMs: number;
  /** From the first send until the last acknowledgement. */
  sendMs: number;
}

export interface QueuedRound {
  /** Every message queued, in order; each is a strict commit the caller waited for. */
  clientMsgIds: string[];
  enqueueMs: number;
  /** Read-write transactions opened while queueing (the flushes' failed attempts included). */
  commits: number;
  /** Read-write transactions so far on the page that were not strict: none is the point. */
  relaxed: number;
}

export interface DeliveredRound {
  connectMs: number;
  /** From asking for the connection until the last message left the outbox. */
  totalMs: number;
  /** What the outbox table still held afterwards. */
  left: number;
  /** Read-write transactions opened until the last message left. */
  commits: number;
  relaxed: number;
}

/** What the benchmark page puts on `window` for the runner to drive. */
export interface OutboxBenchPage {
  start(config: OutboxBenchConfig): void;
  /** Online, then every message over the realtime client, each awaited; offline again. */
  direct(doriId: string): Promise<DirectRound>;
  /** A fresh database and outbox, and every message queued with no connection. */
  queue(doriId: string, dbName: string): Promise<QueuedRound>;
  /** Online, and the queue drained; offline again. */
  deliver(): Promise<DeliveredRound>;
  /** The median time of one strict single-record commit, over this many in a row. */
  commitProbe(count: number): Promise<number>;
  /** Closes and deletes the round's database. */
  finish(): Promise<void>;
}

declare global {
  interface Window {
    outboxBench: OutboxBenchPage;
    outboxBenchReady: boolean;
  }
}

export {};
