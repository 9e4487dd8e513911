import type { AuthTokens, Me } from "../../../packages/shared/src";
import type { DoriPreviewRef } from "../../../app/src/stores/ui";

/** What the test page needs to be one signed-in user of a development server. */
export interface ChatsPageConfig {
  apiUrl: string;
  wsUrl: string;
  tokens: AuthTokens;
  me: Me;
  /** A database and device per page: one browser profile serves the whole suite. */
  dbName: string;
  deviceId: string;
}

export interface ChatsPage {
  /** Signs in, then shows the chat list beside the main pane, the new-chat dialog and the toasts. */
  start(config: ChatsPageConfig): Promise<void>;
  ui(): { activeDoriId: string | null; preview: DoriPreviewRef | null; search: string };
  openPreview(preview: DoriPreviewRef): void;
  realtime(): string;
  /** Whether the chat was in the cached list at the moment it was opened. */
  listedWhenOpened(): Record<string, boolean>;
}

declare global {
  interface Window {
    chatsPage: ChatsPage;
    chatsReady: boolean;
  }
}

export {};
