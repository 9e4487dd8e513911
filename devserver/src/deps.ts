import type { ServerEvent } from "@vexo/shared";
import type { Clock } from "./clock";
import type { IdSource } from "./ids";
import type { ResolvedOptions } from "./options";
import type { Store } from "./store";

/** How the services reach connected sockets; the realtime hub is the one implementation. */
export interface Events {
  toUsers(userIds: Iterable<string>, event: ServerEvent): void;
  /** Tells the session's sockets it ended, then closes them with the revoked-session code. */
  endSession(sessionId: string): void;
  isOnline(userId: string): boolean;
}

export interface Deps {
  store: Store;
  clock: Clock;
  ids: IdSource;
  events: Events;
  options: ResolvedOptions;
  /** Base of links the server hands out (invitations, downloads), without a trailing `/`. */
  publicUrl(): string;
}
