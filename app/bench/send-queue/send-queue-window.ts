/** Who sends, and to whom, in the encrypted direct chat of the send-queue benchmark. */
export interface SendQueueConfig {
  apiUrl: string;
  wsUrl: string;
  /** The sender's session, and the peer's, whose device the page registers so there is one to seal for. */
  me: { id: string; accessToken: string };
  peer: { id: string; accessToken: string };
  doriId: string;
}

/** One run of the queue: a text queued every task, until the last is accepted. */
export interface QueueRun {
  clientMsgIds: string[];
  /** From the first `enqueue` until the last message left the outbox. */
  totalMs: number;
  /** Until every `enqueue` had answered. */
  enqueueMs: number;
  /** The parts of one delivery, summed over the run, as the outbox met them. */
  sealMs: number;
  sendMs: number;
  /** Read-write transactions opened during the run, by the stores they wrote. */
  commits: Record<string, number>;
}

/** Each part of one message alone, medians of `count` in a row. */
export interface PartTimes {
  /** The body built as the outbox builds it: the chat's devices asked for, one envelope each. */
  sealMs: number;
  /** Of the seal: asking the server for the chat's device keys. */
  devicesMs: number;
  /** One strict write of an outbox record. */
  writeMs: number;
  /** One sealed message sent over the realtime connection until its acknowledgement. */
  roundTripMs: number;
}

export interface SendQueuePage {
  start(config: SendQueueConfig): Promise<void>;
  parts(count: number): Promise<PartTimes>;
  queue(messages: number): Promise<QueueRun>;
  stop(): Promise<void>;
}

declare global {
  interface Window {
    sendQueue: SendQueuePage;
    sendQueueReady: boolean;
  }
}

export {};
