/** What the test page needs to boot the composition root against a server. */
export interface DataPageConfig {
  apiUrl: string;
  wsUrl: string;
  refreshToken: string;
}

/** What the test page puts on `window` for the tests to drive. */
export interface DataPage {
  /** Stores the session, boots the composition root and shows the probe views. */
  start(config: DataPageConfig): Promise<void>;
  /** The chat-list time, the day label and the last-seen text of each time at the given now. */
  times(list: string[], now: string): [string, string, string][];
  /** The open chat of the view store. */
  activeDoriId(): string | null;
}

declare global {
  interface Window {
    dataPage: DataPage;
    dataReady?: boolean;
  }
}
