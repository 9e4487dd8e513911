import type { AppConfig, ClientEventInput, Message, Presence, ServerEventOf } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import type { PageQuery } from "@/lib/api";
import type { HistoryPage } from "@/cache";

export type CallEvent = ServerEventOf<"call.ring" | "call.updated" | "call.declined" | "call.ended">;

export interface DispatchSettings {
  incognito: boolean;
  messageSound: boolean;
  notifications: boolean;
  messagePreview: boolean;
}

/** Everything the server-event side touches, handed in by the composition root. */
export interface DispatchDeps {
  queryClient: QueryClient;
  /** The loaded account, read afresh each time; null while signed out or booting. */
  me: () => { id: string } | null;
  e2ee: { open(message: Message): Promise<Message>; openAll(messages: Message[]): Promise<Message[]> };
  outbox: { acknowledge(clientMsgId: string): void; reports(clientMsgId: string): boolean };
  realtime: { send(event: ClientEventInput): boolean };
  api: {
    chats: {
      read(doriId: string, messageId: string): Promise<unknown>;
      history(doriId: string, page: PageQuery): Promise<HistoryPage | undefined>;
    };
  };
  typing: {
    setTyping(doriId: string, userId: string): void;
    clearTyping(doriId: string, userId: string): void;
    setPresence(presence: Presence[]): void;
  };
  ui: { activeDoriId(): string | null; closeDori(): void };
  hasFocus: () => boolean;
  settings: () => DispatchSettings;
  playTone: (tone: "message") => void;
  showNotification: (title: string, body: string) => Promise<void>;
  signOutLocally: (reason: string | null) => Promise<void>;
  applyAppConfig: (config: AppConfig) => void;
  handleCallEvent: (event: CallEvent) => void;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  now?: () => number;
}
