// Limits and fixed names the page and the server agree on. Many are enforced only by the
// server; they live here all the same so that screens and server can never drift apart.

export const OTP_CODE_LENGTH = 6;
export const OTP_TTL_SEC = 300;
export const OTP_MAX_ATTEMPTS = 5;
export const OTP_RESEND_INTERVAL_SEC = 60;

export const ACCESS_TOKEN_TTL_SEC = 900;
export const REFRESH_TOKEN_TTL_SEC = 5_184_000;

export const GROUP_MAX_MEMBERS = 500;
export const CHANNEL_MAX_MEMBERS = 200_000;
export const PINNED_CHATS_MAX = 15;

export const VOICE_NOTE_MAX_MS = 3_600_000;
export const VIDEO_NOTE_MAX_MS = 60_000;

/** Clients from 0.3.0 on send their version in this header; without it the server answers in the older form. */
export const CLIENT_VERSION_HEADER = "X-Vexo-Client";

// Text limits count UTF-16 code units, which is what String.prototype.length gives.
export const MESSAGE_MAX_LENGTH = 4096;
export const GROUP_TITLE_MAX_LENGTH = 128;
export const DISPLAY_NAME_MAX_LENGTH = 64;
export const BIO_MAX_LENGTH = 160;

export const ATTACHMENT_MAX_BYTES = 104_857_600;
export const AVATAR_MAX_BYTES = 5_242_880;
export const AVATAR_MIME = ["image/jpeg", "image/png", "image/webp", "image/gif"] as const;

export const PAGE_SIZE_DEFAULT = 50;
export const PAGE_SIZE_MAX = 100;
/** User ids one presence request may ask about. */
export const PRESENCE_IDS_MAX = 100;

export const USERNAME_MIN_LENGTH = 5;
export const USERNAME_MAX_LENGTH = 32;
export const USERNAME_PATTERN = "^[a-zA-Z][a-zA-Z0-9_]*[a-zA-Z0-9]$";

export const DEEP_LINK_SCHEME = "zurodere";

// Realtime connection.
export const WS_PATH = "/v1/ws";
/** How long the server waits for the `auth` frame before closing with `WS_CLOSE.authTimeout`. */
export const WS_AUTH_TIMEOUT_MS = 10_000;
export const WS_HEARTBEAT_MS = 25_000;
export const WS_CLOSE = {
  protocolError: 4400,
  unauthorized: 4401,
  sessionRevoked: 4403,
  authTimeout: 4408,
} as const;

/** How long an incoming call rings before it counts as missed. */
export const CALL_RING_TIMEOUT_SEC = 45;
