import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { serverEventSchema, WS_CLOSE, type ServerEvent } from "@vexo/shared";
import { WebSocketServer } from "ws";
import type { AnswerChecker } from "../answers";
import type { Switches } from "../admin/switches";
import type { Deps, Events } from "../deps";
import { MAX_BODY_BYTES } from "../http/body";
import { Connection, type ConnectionHost } from "./connection";

export interface SocketFilter {
  userId?: string;
  sessionId?: string;
}

/** Every socket, and the fan-out of server events to the sockets of the users they concern. */
export class Hub implements Events, ConnectionHost {
  private readonly server = new WebSocketServer({ noServer: true, maxPayload: MAX_BODY_BYTES, perMessageDeflate: false });
  private readonly connections = new Set<Connection>();
  private depsRef: Deps | undefined;

  constructor(
    readonly switches: Switches,
    private readonly checker: AnswerChecker,
  ) {}

  get deps(): Deps {
    if (!this.depsRef) throw new Error("hub used before it was bound");
    return this.depsRef;
  }

  bind(deps: Deps): void {
    this.depsRef = deps;
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    this.server.handleUpgrade(req, socket, head, (ws) => {
      this.connections.add(new Connection(ws, this));
    });
  }

  deliver(connection: Connection, event: ServerEvent): void {
    this.checker.check(serverEventSchema, event, `frame ${event.type}`);
    connection.socket.send(JSON.stringify(event));
  }

  private authed(): Connection[] {
    return [...this.connections].filter((c) => c.account !== null && c.isOpen);
  }

  toUsers(userIds: Iterable<string>, event: ServerEvent): void {
    const wanted = new Set(userIds);
    if (wanted.size === 0) return;
    this.checker.check(serverEventSchema, event, `frame ${event.type}`);
    const text = JSON.stringify(event);
    for (const connection of this.authed()) {
      if (wanted.has(connection.account!.user.id)) connection.socket.send(text);
    }
  }

  endSession(sessionId: string): void {
    for (const connection of this.authed()) {
      if (connection.account!.session.id !== sessionId) continue;
      connection.send({ type: "session.revoked", sessionId });
      connection.close(WS_CLOSE.sessionRevoked, "session revoked");
    }
  }

  isOnline(userId: string): boolean {
    return this.authed().some((c) => c.account!.user.id === userId);
  }

  authenticated(connection: Connection): void {
    const userId = connection.account!.user.id;
    if (this.authed().filter((c) => c.account!.user.id === userId).length === 1) this.announcePresence(userId, true);
  }

  closed(connection: Connection): void {
    this.connections.delete(connection);
    const userId = connection.account?.user.id;
    if (userId === undefined || this.isOnline(userId)) return;
    const user = this.deps.store.users.get(userId);
    if (user) user.lastSeenAt = this.deps.clock.iso();
    this.announcePresence(userId, false);
  }

  /** To everyone who shares a direct chat or a group with the user; channels are too wide. */
  private announcePresence(userId: string, online: boolean): void {
    const user = this.deps.store.users.get(userId);
    if (!user) return;
    const audience = new Set<string>();
    for (const chat of this.deps.store.chats.values()) {
      if (chat.type === "channel" || !chat.members.has(userId)) continue;
      for (const id of chat.members.keys()) if (id !== userId) audience.add(id);
    }
    const lastSeenAt = user.hideLastSeen ? null : user.lastSeenAt;
    this.toUsers(audience, { type: "presence", userId, online, lastSeenAt });
  }

  /** Cuts matching sockets without a close frame; answers how many. */
  drop(filter: SocketFilter): number {
    let count = 0;
    for (const connection of [...this.connections]) {
      const account = connection.account;
      if (filter.userId !== undefined && account?.user.id !== filter.userId) continue;
      if (filter.sessionId !== undefined && account?.session.id !== filter.sessionId) continue;
      connection.drop();
      count += 1;
    }
    return count;
  }

  /** Frames to chosen users outside any operation (tests push events the page must handle). */
  push(userIds: Iterable<string>, event: ServerEvent): void {
    this.toUsers(userIds, event);
  }

  broadcast(event: ServerEvent): void {
    this.toUsers(this.authed().map((c) => c.account!.user.id), event);
  }

  close(): void {
    for (const connection of [...this.connections]) connection.drop();
    this.server.close();
  }
}
