// What the composition root needs of the parts that join it later. The persistent outbox and
// end-to-end encryption each fill one of these; until then the stand-ins below keep the signed-in
// flows whole.

/** The persistent queue of unsent messages. */
export interface OutboxSeam {
  /** Loads the queued items into the outbox store. */
  restore(): Promise<void>;
  /** Sends what can be sent now. */
  flush(): Promise<void>;
  /** Empties the queue, stored items included, and loads the store with an empty list. */
  clear(): Promise<void>;
}

/** The device identity for end-to-end encryption. */
export interface E2eeSeam {
  /** Loads or creates the device key pair and registers its public key; may fail. */
  init(): Promise<void>;
  /** Forgets the identity, deletes the stored key pair and the decrypted plaintexts. */
  reset(): Promise<void>;
}

export const idleOutbox = (): OutboxSeam => ({
  restore: async () => {},
  flush: async () => {},
  clear: async () => {},
});

export const idleE2ee = (): E2eeSeam => ({
  init: async () => {},
  reset: async () => {},
});
