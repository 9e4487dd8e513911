import type { AuthTokens } from "@vexo/shared/schemas";
import type { SecureStore } from "@/platform";
import type { Api } from "../api";
import { ApiError } from "../api-error";
import { SECURE_KEYS } from "../secure-keys";
import type { ServerBinding } from "./server-binding";

export const REFRESH_KEY = SECURE_KEYS.refreshToken;
export const EARLY_REFRESH_MS = 60_000;
export const REFRESH_LOCK = "vexo.session.refresh";

export interface LockRunner {
  request<T>(name: string, options: { mode: "exclusive" }, run: () => Promise<T>): Promise<T>;
}

export interface SessionManagerOptions {
  api: Pick<Api, "auth" | "client">;
  store: SecureStore;
  /** Starts a local sign-out; given the server's code when it refused the refresh token. */
  onSignedOut(reason: string | null): void;
  /** The server this page talks to; the stored session is tied to it. */
  server: string;
  binding: ServerBinding;
  now?: () => number;
  /** Web Locks, when the web view offers them. */
  locks?: LockRunner | null;
}

/**
 * What a call that needs a token meets once the user's sign-out has begun: it was not sent. It is
 * final, as the server's refusal of a call without a token would be, so the query cache does not
 * try it again (a view still on screen while the sign-out ends would otherwise retry it later).
 */
const endedError = () => new ApiError({ status: 401, code: "unauthorized", message: "signed out" });

interface HeldToken {
  token: string;
  expiresAt: number;
}

function defaultLocks(): LockRunner | null {
  const locks = typeof navigator === "undefined" ? undefined : (navigator as { locks?: LockRunner }).locks;
  return locks && typeof locks.request === "function" ? locks : null;
}

/** The signed-in session's tokens: the access token in memory, the refresh token in the secure store. */
export class SessionManager {
  private readonly options: SessionManagerOptions;
  private readonly now: () => number;
  private readonly locks: LockRunner | null;
  private access: HeldToken | null = null;
  private running: Promise<string | null> | null = null;
  /**
   * A rotated refresh token the secure store refused to keep. The server has already retired the
   * stored one (offering it again ends the whole session as reused), so this one is used for the
   * next renewal and stored again then.
   */
  private unsavedRefresh: string | null = null;
  /** The user's own sign-out has begun (`end`); a new session (`adopt`) lifts it. */
  private ended = false;

  constructor(options: SessionManagerOptions) {
    this.options = options;
    this.now = options.now ?? Date.now;
    this.locks = options.locks === undefined ? defaultLocks() : options.locks;
    options.api.client.setTokenProvider({
      getAccessToken: () => this.getAccessToken(),
      heldAccessToken: () => this.heldAccessToken(),
      onUnauthorized: () => this.refresh(true),
    });
  }

  async hasSession(): Promise<boolean> {
    return (await this.options.store.get(REFRESH_KEY)) !== null;
  }

  /** Whether the stored session, if any, was issued by the server in use. */
  belongsToServer(): boolean {
    return this.options.binding.read() === this.options.server;
  }

  /** A new session: its tokens are kept, and a sign-out that ended the last one is over. */
  async adopt(tokens: AuthTokens): Promise<void> {
    this.ended = false;
    await this.keep(tokens);
  }

  private async keep(tokens: AuthTokens): Promise<void> {
    this.access = { token: tokens.accessToken, expiresAt: Date.parse(tokens.accessExpiresAt) };
    this.unsavedRefresh = tokens.refreshToken;
    this.options.binding.write(this.options.server);
    await this.options.store.set(REFRESH_KEY, tokens.refreshToken);
    if (this.unsavedRefresh === tokens.refreshToken) this.unsavedRefresh = null;
  }

  async getAccessToken(): Promise<string | null> {
    if (this.ended) throw endedError();
    return this.heldAccessToken() ?? this.refresh();
  }

  /** The access token while it is still good for a while; null once it is due for renewal. */
  heldAccessToken(): string | null {
    return this.ended ? null : this.goodToken();
  }

  refresh(force = false): Promise<string | null> {
    if (this.ended) return Promise.resolve(null);
    if (force) this.access = null;
    return this.renewal();
  }

  /**
   * The user's own sign-out has begun. From now on no call gets a token and none is renewed: a
   * call that needs one fails at once (401 `unauthorized`, not sent) instead of going out with the
   * token the logout is about to revoke, whose refusal would read as the session ended elsewhere.
   * Answers the token the logout itself goes with: the one held, else a renewed one, else null.
   */
  async end(): Promise<string | null> {
    this.ended = true;
    const held = this.goodToken();
    if (held !== null) return held;
    try {
      return await this.renewal();
    } catch {
      return null;
    }
  }

  /** The sign-out is over: calls go as they do signed out, asking for a token that is not there. */
  reopen(): void {
    this.ended = false;
  }

  private goodToken(): string | null {
    const held = this.access;
    return held && held.expiresAt - EARLY_REFRESH_MS > this.now() ? held.token : null;
  }

  private renewal(): Promise<string | null> {
    if (!this.running) {
      const renewal = this.locks
        ? this.locks.request(REFRESH_LOCK, { mode: "exclusive" }, () => this.renew())
        : this.renew();
      this.running = renewal;
      const done = () => {
        if (this.running === renewal) this.running = null;
      };
      renewal.then(done, done);
    }
    return this.running;
  }

  async clear(): Promise<void> {
    this.access = null;
    this.unsavedRefresh = null;
    // The record goes first: should the token's deletion fail, the token left behind is tied to
    // no server and the next start treats it as foreign instead of signing in with it.
    this.options.binding.remove();
    await this.options.store.delete(REFRESH_KEY);
  }

  private async renew(): Promise<string | null> {
    const refreshToken = this.unsavedRefresh ?? (await this.options.store.get(REFRESH_KEY));
    if (refreshToken === null) return null;
    if (!this.belongsToServer()) return null;
    let tokens: AuthTokens;
    try {
      const answer = await this.options.api.auth.refresh(refreshToken);
      if (!answer) throw new Error("empty refresh answer");
      tokens = answer;
    } catch (error) {
      if (error instanceof ApiError && !error.isNetwork && error.status === 401) {
        await this.clear();
        this.options.onSignedOut(error.code);
        return null;
      }
      throw error;
    }
    try {
      await this.keep(tokens);
    } catch (error) {
      // The new access token is good and the new refresh token is held in memory; the caller can
      // go on, and the next renewal stores the newest token again.
      console.warn("could not store the renewed session", error);
    }
    return tokens.accessToken;
  }
}
