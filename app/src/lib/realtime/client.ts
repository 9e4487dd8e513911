import { WS_CLOSE, WS_HEARTBEAT_MS } from "@vexo/shared/constants";
import {
  serverEventSchema,
  type ClientEventInput,
  type Message,
  type SendMessageBodyInput,
  type ServerEvent,
} from "@vexo/shared/schemas";
import type { Platform, SocketConnection } from "@/platform";
import { ApiError } from "../api-error";
import { backoffDelay } from "./backoff";
import type { RealtimeStatus } from "./status";

export const ACK_TIMEOUT_MS = 15_000;

export interface RealtimeOptions {
  url: string;
  platform: Pick<Platform, "connectSocket">;
  /** The current access token; null means signed out. */
  getToken(): Promise<string | null>;
  /**
   * A fresh access token after the server refused the one it was given. Without it the client
   * asks `getToken` again, which may answer the very token that was just refused.
   */
  refreshToken?(): Promise<string | null>;
  onEvent(event: ServerEvent): void;
  onStatus(status: RealtimeStatus): void;
  onAuthFailure(): void;
  random?: () => number;
}

interface PendingAck {
  resolve(message: Message): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

function networkError(message: string): ApiError {
  return new ApiError({ status: 0, code: "network", message });
}

/**
 * The page's one realtime connection: authenticates with the first frame, keeps a heartbeat,
 * matches acknowledgements to sent messages and reconnects with a jittered exponential back-off.
 */
export class RealtimeClient {
  private readonly options: RealtimeOptions;
  private readonly random: () => number;
  private connection: SocketConnection | null = null;
  private status: RealtimeStatus = "idle";
  private attempt = 0;
  private stopped = true;
  /** Grows with every connection attempt; events of an older attempt's socket are ignored. */
  private generation = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  /** Whether anything has arrived since the last ping went out. */
  private heardSincePing = true;
  /** The token renewed after a 4401, offered at the next attempt in place of asking again. */
  private renewedToken: string | null = null;
  private readonly pending = new Map<string, PendingAck>();
  private readonly onWindowOnline = () => this.reconnectNow();

  constructor(options: RealtimeOptions) {
    this.options = options;
    this.random = options.random ?? Math.random;
  }

  get current(): RealtimeStatus {
    return this.status;
  }

  start(): void {
    if (!this.stopped) return;
    this.stopped = false;
    if (typeof window !== "undefined") window.addEventListener("online", this.onWindowOnline);
    void this.connect();
  }

  stop(): void {
    this.stopped = true;
    this.renewedToken = null;
    if (typeof window !== "undefined") window.removeEventListener("online", this.onWindowOnline);
    this.cancelReconnect();
    this.teardown();
    this.setStatus("idle");
  }

  reconnectNow(): void {
    if (this.stopped || this.status === "online" || this.status === "connecting") return;
    this.cancelReconnect();
    this.attempt = 0;
    void this.connect();
  }

  send(event: ClientEventInput): boolean {
    if (this.status !== "online" || !this.connection) return false;
    this.connection.send(JSON.stringify(event));
    return true;
  }

  sendMessage(doriId: string, message: SendMessageBodyInput, timeoutMs = ACK_TIMEOUT_MS): Promise<Message> {
    return new Promise<Message>((resolve, reject) => {
      if (!this.send({ type: "message.send", doriId, message })) {
        reject(networkError("realtime is offline"));
        return;
      }
      const id = message.clientMsgId;
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(networkError("ack timeout"));
      }, timeoutMs);
      this.pending.set(id, { resolve, reject, timer });
    });
  }

  private setStatus(status: RealtimeStatus): void {
    if (status === this.status) return;
    this.status = status;
    this.options.onStatus(status);
  }

  private async connect(): Promise<void> {
    if (this.stopped) return;
    const generation = ++this.generation;
    // A stop, or a newer attempt, while this one waited: it gives itself up.
    const abandoned = () => this.stopped || generation !== this.generation;
    this.setStatus("connecting");

    let token: string | null = this.renewedToken;
    this.renewedToken = null;
    try {
      token ??= await this.options.getToken();
    } catch {
      if (!abandoned()) this.schedule();
      return;
    }
    if (abandoned()) return;
    if (!token) {
      this.failAuth();
      return;
    }

    let connection: SocketConnection;
    try {
      connection = await this.options.platform.connectSocket(this.options.url, {
        onMessage: (text) => {
          if (generation === this.generation) this.handle(text);
        },
        onClose: (code) => {
          if (generation === this.generation) void this.handleClose(code);
        },
        onError: () => {},
      });
    } catch {
      if (!abandoned()) this.schedule();
      return;
    }
    if (abandoned()) {
      connection.close();
      return;
    }
    this.connection = connection;
    connection.send(JSON.stringify({ type: "auth", accessToken: token }));
  }

  private handle(text: string): void {
    let raw: unknown;
    try {
      raw = JSON.parse(text);
    } catch {
      return;
    }
    const parsed = serverEventSchema.safeParse(raw);
    if (!parsed.success) return;
    const event = parsed.data;
    this.heardSincePing = true;

    switch (event.type) {
      case "auth.ok":
        this.attempt = 0;
        this.setStatus("online");
        this.startHeartbeat();
        break;
      case "ack": {
        const entry = this.takePending(event.clientMsgId);
        entry?.resolve(event.message);
        break;
      }
      case "error":
        if (event.ref !== undefined) {
          const entry = this.takePending(event.ref);
          entry?.reject(new ApiError({ status: 400, code: event.code, message: event.message }));
        }
        break;
      default:
        break;
    }
    this.options.onEvent(event);
  }

  private async handleClose(code: number): Promise<void> {
    this.teardown();
    if (this.stopped) return;
    if (code === WS_CLOSE.sessionRevoked) {
      this.failAuth();
      return;
    }
    if (code === WS_CLOSE.unauthorized) {
      // The server refused this token: renew it before the next attempt, so the same refused
      // token is never offered twice.
      const renew = this.options.refreshToken ?? this.options.getToken;
      const generation = this.generation;
      let token: string | null;
      try {
        token = await renew();
      } catch {
        if (!this.stopped && generation === this.generation) this.schedule();
        return;
      }
      if (this.stopped || generation !== this.generation) return;
      if (!token) {
        this.failAuth();
        return;
      }
      this.renewedToken = token;
      this.schedule();
      return;
    }
    this.schedule();
  }

  private failAuth(): void {
    this.stop();
    this.options.onAuthFailure();
  }

  private schedule(): void {
    if (this.stopped) return;
    this.setStatus("offline");
    const delay = backoffDelay(this.attempt, this.random);
    this.attempt += 1;
    this.cancelReconnect();
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.connect();
    }, delay);
  }

  /**
   * Pings every heartbeat period. A connection that delivered nothing at all since the previous
   * ping — not even the server's pong — is taken as dead: a half-open socket never reports a
   * close by itself, and the page would otherwise stay `online` while nothing arrives.
   */
  private startHeartbeat(): void {
    this.stopHeartbeat();
    this.heardSincePing = true;
    this.heartbeatTimer = setInterval(() => {
      if (!this.heardSincePing) {
        this.teardown();
        this.generation += 1;
        this.schedule();
        return;
      }
      this.heardSincePing = false;
      this.send({ type: "ping" });
    }, WS_HEARTBEAT_MS);
  }

  private stopHeartbeat(): void {
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    this.heartbeatTimer = null;
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private takePending(id: string): PendingAck | undefined {
    const entry = this.pending.get(id);
    if (!entry) return undefined;
    clearTimeout(entry.timer);
    this.pending.delete(id);
    return entry;
  }

  private teardown(): void {
    this.stopHeartbeat();
    const connection = this.connection;
    this.connection = null;
    connection?.close();
    for (const [id, entry] of [...this.pending]) {
      clearTimeout(entry.timer);
      this.pending.delete(id);
      entry.reject(networkError("connection closed"));
    }
  }
}
