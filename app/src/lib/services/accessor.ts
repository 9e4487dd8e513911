import type { AuthResult, Message } from "@vexo/shared/schemas";
import type { QueryClient } from "@tanstack/react-query";
import type { LocalDb } from "@/db";
import type { E2ee } from "@/e2ee";
import type { Outbox } from "@/outbox";
import type { Platform } from "@/platform";
import type { Api } from "../api";
import type { RealtimeClient } from "../realtime";
import type { SessionManager } from "../session";

// The page's one set of services, apart from the code that builds it: modules that the
// composition root itself builds on (the update flow) reach the services through here without
// importing the composition root back.

export interface Services {
  platform: Platform;
  api: Api;
  session: SessionManager;
  realtime: RealtimeClient;
  outbox: Outbox;
  db: LocalDb;
  e2ee: E2ee;
  queryClient: QueryClient;
  bootstrap(): Promise<void>;
  completeSignIn(result: AuthResult): Promise<void>;
  signOut(): Promise<void>;
  editMessage(message: Message, text: string): Promise<Message>;
  markRead(doriId: string): void;
}

let current: Services | undefined;

export function services(): Services {
  if (!current) throw new Error("services are not initialised");
  return current;
}

/** Makes `built` the services that `services()` answers; the composition root calls it. */
export function provideServices(built: Services): void {
  current = built;
}
