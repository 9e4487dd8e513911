import { clientEventSchema, WS_CLOSE, type ClientEvent, type ServerEvent } from "@vexo/shared";
import type { WebSocket } from "ws";
import type { Switches } from "../admin/switches";
import { authenticate, tokenOwner, type Account } from "../auth/sessions";
import { isManager } from "../chat-views";
import { announceMessage, requireMembership } from "../chats";
import type { Deps } from "../deps";
import { HttpError } from "../errors";
import { messageView } from "../message-view";
import { sendMessage } from "../messages";
import { markDelivered, markRead } from "../receipts";

export interface ConnectionHost {
  deps: Deps;
  switches: Switches;
  /** Sends one checked frame on one socket. */
  deliver(connection: Connection, event: ServerEvent): void;
  authenticated(connection: Connection): void;
  closed(connection: Connection): void;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** One socket: `auth` first, then the client's frames, handled one at a time in arrival order. */
export class Connection {
  account: Account | null = null;
  private ended = false;
  private queue: Promise<void> = Promise.resolve();
  private readonly authTimer: NodeJS.Timeout;

  constructor(
    readonly socket: WebSocket,
    private readonly host: ConnectionHost,
  ) {
    this.authTimer = setTimeout(() => {
      if (!this.account) this.close(WS_CLOSE.authTimeout, "auth timeout");
    }, host.deps.options.wsAuthTimeoutMs);
    socket.on("message", (data, isBinary) => {
      const text = isBinary ? null : Buffer.isBuffer(data) ? data.toString("utf8") : Buffer.concat(data as Buffer[]).toString("utf8");
      this.queue = this.queue.then(() => this.receive(text)).catch((error: unknown) => {
        host.deps.options.log(`[socket] ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
        this.close(1011, "internal error");
      });
    });
    // A broken frame makes the library close the socket itself; the close event follows.
    socket.on("error", () => {});
    socket.on("close", () => this.finish());
  }

  get isOpen(): boolean {
    return !this.ended;
  }

  send(event: ServerEvent): void {
    if (!this.ended) this.host.deliver(this, event);
  }

  close(code: number, reason: string): void {
    if (this.ended) return;
    this.socket.close(code, reason);
    this.finish();
  }

  /** Cuts the connection without a closing handshake, as a lost network would. */
  drop(): void {
    if (this.ended) return;
    this.socket.terminate();
    this.finish();
  }

  private finish(): void {
    if (this.ended) return;
    this.ended = true;
    clearTimeout(this.authTimer);
    this.host.closed(this);
  }

  private async receive(text: string | null): Promise<void> {
    if (this.ended) return;
    const frame = text === null ? undefined : parseFrame(text);
    if (!frame) {
      this.close(WS_CLOSE.protocolError, "malformed frame");
      return;
    }
    if (!this.account) {
      if (frame.type !== "auth") {
        this.close(WS_CLOSE.protocolError, "the first frame must be auth");
        return;
      }
      // A held authentication keeps a reconnecting page away from the events for a while.
      const hold = this.host.switches.delayOf("ws:auth");
      if (hold > 0) await sleep(hold);
      if (this.ended) return;
      // A user whose network is switched off never gets through: the socket dies as on a lost link.
      if (this.host.switches.stops(tokenOwner(this.host.deps, frame.accessToken), "ws:auth")) this.drop();
      else this.authenticate(frame.accessToken);
      return;
    }
    if (frame.type === "auth") {
      this.close(WS_CLOSE.protocolError, "already authenticated");
      return;
    }
    const operation = `ws:${frame.type}`;
    const delay = this.host.switches.delayOf(operation);
    if (delay > 0) await sleep(delay);
    if (this.ended) return;
    const ref = frame.type === "message.send" ? frame.message.clientMsgId : undefined;
    const fault = this.host.switches.take(operation);
    if (fault?.kind === "drop") {
      this.drop();
      return;
    }
    try {
      if (fault) throw new HttpError(fault.status, fault.code, fault.message);
      this.handle(this.account, frame);
    } catch (error) {
      if (!(error instanceof HttpError)) throw error;
      this.send({ type: "error", code: error.code, message: error.message, ...(ref !== undefined ? { ref } : {}) });
    }
  }

  private authenticate(accessToken: string): void {
    try {
      this.account = authenticate(this.host.deps, accessToken);
    } catch (error) {
      if (!(error instanceof HttpError)) throw error;
      const revoked = error.code === "session_revoked";
      this.close(revoked ? WS_CLOSE.sessionRevoked : WS_CLOSE.unauthorized, error.message);
      return;
    }
    clearTimeout(this.authTimer);
    this.send({ type: "auth.ok", userId: this.account.user.id, sessionId: this.account.session.id });
    this.host.authenticated(this);
  }

  private handle(account: Account, frame: Exclude<ClientEvent, { type: "auth" }>): void {
    const deps = this.host.deps;
    const userId = account.user.id;
    switch (frame.type) {
      case "ping":
        this.send({ type: "pong" });
        return;
      case "message.send": {
        const { message, fresh } = sendMessage(deps, userId, frame.doriId, frame.message);
        this.send({ type: "ack", clientMsgId: frame.message.clientMsgId, message: messageView(deps.store, message) });
        if (fresh) announceMessage(deps, deps.store.chats.get(message.doriId)!, message);
        return;
      }
      case "typing": {
        const { chat, member } = requireMembership(deps, frame.doriId, userId);
        // Channel readers cannot post, so they have nothing to be typing.
        if (chat.type === "channel" && !isManager(member)) return;
        const others = [...chat.members.keys()].filter((id) => id !== userId);
        deps.events.toUsers(others, { type: "typing", doriId: chat.id, userId });
        return;
      }
      case "read": {
        const { chat, member } = requireMembership(deps, frame.doriId, userId);
        markRead(deps, chat, member, frame.messageId);
        return;
      }
      case "delivered": {
        const { chat, member } = requireMembership(deps, frame.doriId, userId);
        markDelivered(deps, chat, member, frame.messageId);
        return;
      }
    }
  }
}

function parseFrame(text: string): ClientEvent | undefined {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  const result = clientEventSchema.safeParse(value);
  return result.success ? result.data : undefined;
}
