/** What the test page needs to boot the composition root against a server. */
export interface ConversationPageConfig {
  apiUrl: string;
  wsUrl: string;
  refreshToken: string;
}

/** What the test page puts on `window` for the tests to drive. */
export interface ConversationPage {
  /** Stores the session, boots the composition root and shows the open chat's conversation. */
  start(config: ConversationPageConfig): Promise<void>;
  open(doriId: string | null): void;
  activeDoriId(): string | null;
  jumpTo(doriId: string, messageId: string): void;
  /** The jump still waiting, or null. */
  pendingJump(): { doriId: string; messageId: string } | null;
  /** Queues a message the way the composer does; answers its clientMsgId. */
  send(doriId: string, text: string): Promise<string>;
  outbox(): { clientMsgId: string; status: string }[];
  realtime(): string;
  toasts(): string[];
  /** Watches, weakly, every message the chat's cache holds now too; answers how many are watched. */
  watchMessages(doriId: string): number;
  /** How many pages are let go of, and the watched messages inside them, short of their ends, still reachable. */
  heldOfReleased(doriId: string): { released: number; held: string[] };
}

declare global {
  interface Window {
    conversationPage: ConversationPage;
    conversationReady?: boolean;
  }
}
