import { ACCESS_TOKEN_TTL_SEC, WS_AUTH_TIMEOUT_MS } from "@vexo/shared";

export const DEFAULT_HOST = "127.0.0.1";
export const DEFAULT_PORT = 3000;
/** The one code every sign-in accepts in test mode. */
export const TEST_OTP_CODE = "123456";
/** Long enough that the page's 60-second early renewal does not fire on every call. */
export const TEST_ACCESS_TOKEN_TTL_SEC = 120;

export interface DevServerOptions {
  /** 0 takes a free port. */
  port?: number;
  host?: string;
  /**
   * Fixed sign-in code, short access tokens, silent log, and an answer that breaks its schema
   * fails the request instead of going out.
   */
  testMode?: boolean;
  otpCode?: string;
  accessTokenTtlSec?: number;
  wsAuthTimeoutMs?: number;
  /** Where invitation and download links point; the listening address when not given. */
  publicUrl?: string;
  /** Receives every log line; test mode is silent unless given one. */
  log?: (line: string) => void;
  /** Time source in milliseconds since the epoch. */
  now?: () => number;
  /** Record ids from this seed instead of at random (screenshots that show avatar colours). */
  idSeed?: number;
  /** Whether the server offers calls (default true). */
  calls?: boolean;
  /**
   * The media-server address handed out with every call join. No media server runs here: by
   * default it is a path of this server that refuses the connection, so a page's media
   * connection fails and the call ends cleanly.
   */
  mediaUrl?: string;
}

export interface ResolvedOptions {
  port: number;
  host: string;
  testMode: boolean;
  otpCode: string | undefined;
  accessTokenTtlSec: number;
  wsAuthTimeoutMs: number;
  publicUrl: string | undefined;
  log: (line: string) => void;
  now: () => number;
  idSeed: number | undefined;
  calls: boolean;
  mediaUrl: string | undefined;
}

export function resolveOptions(options: DevServerOptions): ResolvedOptions {
  const testMode = options.testMode ?? false;
  return {
    port: options.port ?? DEFAULT_PORT,
    host: options.host ?? DEFAULT_HOST,
    testMode,
    otpCode: options.otpCode ?? (testMode ? TEST_OTP_CODE : undefined),
    accessTokenTtlSec:
      options.accessTokenTtlSec ?? (testMode ? TEST_ACCESS_TOKEN_TTL_SEC : ACCESS_TOKEN_TTL_SEC),
    wsAuthTimeoutMs: options.wsAuthTimeoutMs ?? WS_AUTH_TIMEOUT_MS,
    publicUrl: options.publicUrl,
    log: options.log ?? (testMode ? () => {} : (line) => console.log(line)),
    now: options.now ?? Date.now,
    idSeed: options.idSeed,
    calls: options.calls ?? true,
    mediaUrl: options.mediaUrl,
  };
}
