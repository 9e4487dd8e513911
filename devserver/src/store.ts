import type { AppConfig, AttachmentKind, CallKind, DoriType, Envelope, MemberRole, MessageKind } from "@vexo/shared";

// Everything the server knows lives in memory in these records; a restart forgets it all.

export interface UserRecord {
  id: string;
  /** E.164. */
  phone: string;
  username: string | null;
  displayName: string;
  avatarUrl: string | null;
  bio: string | null;
  hideLastSeen: boolean;
  createdAt: string;
  lastSeenAt: string | null;
  deleted: boolean;
  /** Two-step verification, when the account has it. */
  twoFactor: TwoFactorRecord | null;
  /** The secret of a set-up started in the settings that waits for its first code. */
  twoFactorPending: string | null;
  /** The recovery e-mail, confirmed or not. */
  email: string | null;
  emailVerified: boolean;
  /** The Google account linked to this one, by the provider's subject id. */
  googleSubject: string | null;
}

export interface TwoFactorRecord {
  /** Base32 TOTP secret (RFC 6238, SHA-1, 30-second steps, six digits). */
  secret: string;
  /** Unused backup codes, upper case without the dash. */
  backupCodes: string[];
}

/** A sign-in that passed its first step and waits for the two-step code. */
export interface TwoFactorChallengeRecord {
  id: string;
  userId: string;
  expiresAt: number;
  attemptsLeft: number;
}

/** Which delivery channels the server offers, and whether codes really go out through them. */
export interface OtpDelivery {
  sms: boolean;
  telegram: boolean;
  /**
   * `console`: every code goes to the log and the answer says so; `channel`: the answer names the
   * channel asked for, as a server with gateways would (the code still goes to the log).
   */
  mode: "console" | "channel";
}

/** A Google sign-in started by a page and not yet turned into a ticket. */
export interface GoogleFlowRecord {
  state: string;
  codeChallenge: string;
  mode: "login" | "link";
  platform: "desktop" | "android" | "web";
  webOrigin: string | null;
  /** For `link`: the account the start's bearer token belonged to. */
  linkUserId: string | null;
  expiresAt: number;
}

/** What the provider's round trip handed back: one use, short-lived. */
export interface GoogleTicketRecord {
  flow: GoogleFlowRecord;
  subject: string;
  expiresAt: number;
}

export interface SessionRecord {
  id: string;
  userId: string;
  deviceId: string;
  deviceName: string;
  os: string;
  appVersion: string;
  ip: string | null;
  createdAt: string;
  lastUsedAt: string;
  revoked: boolean;
  /** Digest of the one refresh token that may be used next. */
  refreshDigest: string;
  refreshExpiresAt: number;
}

export interface AccessRecord {
  sessionId: string;
  expiresAt: number;
}

export interface OtpRecord {
  requestId: string;
  phone: string;
  deviceId: string;
  code: string;
  sentAt: number;
  expiresAt: number;
  attemptsLeft: number;
}

export interface DeviceKeyRecord {
  id: string;
  userId: string;
  deviceId: string;
  publicKey: string;
  createdAt: string;
  revoked: boolean;
}

export interface MemberRecord {
  userId: string;
  role: MemberRole;
  joinedAt: string;
  pinnedAt: string | null;
  archivedAt: string | null;
  mutedUntil: string | null;
  markedUnread: boolean;
  lastReadId: string | null;
  lastDeliveredId: string | null;
}

export interface MessageRecord {
  id: string;
  doriId: string;
  senderId: string | null;
  clientMsgId: string;
  kind: MessageKind;
  body: string | null;
  replyToId: string | null;
  forwardedFrom: { messageId: string | null; senderId: string | null } | null;
  envelopes: Envelope[];
  /** In the order the sender gave them. */
  attachmentIds: string[];
  /** Emoji to the users who reacted with it, both in the order reactions came. */
  reactions: Map<string, string[]>;
  editedAt: string | null;
  deletedAt: string | null;
  createdAt: string;
}

export interface ChatRecord {
  id: string;
  type: DoriType;
  title: string;
  description: string | null;
  avatarUrl: string | null;
  isE2ee: boolean;
  username: string | null;
  isPublic: boolean;
  signMessages: boolean;
  reactionsEnabled: boolean;
  /** Groups and channels only. */
  inviteToken: string | null;
  createdAt: string;
  /** In joining order. */
  members: Map<string, MemberRecord>;
  /** Ascending by id, which is creation order. */
  messages: MessageRecord[];
}

/** A presigned upload; usable in a message once its bytes are stored and it is completed. */
export interface AttachmentRecord {
  id: string;
  ownerId: string;
  /** Where the bytes live in the object store. */
  objectKey: string;
  fileName: string;
  mime: string;
  /** The bytes the upload must carry: for an encrypted file, the sealed length. */
  size: number;
  width: number | null;
  height: number | null;
  encrypted: boolean;
  kind: AttachmentKind;
  durationMs: number | null;
  waveform: string | null;
  completed: boolean;
  /** Messages that carry it: the one it was sent with and its forwarded copies. */
  messageIds: string[];
}

export interface CallRecord {
  id: string;
  doriId: string;
  kind: CallKind;
  startedBy: string;
  startedAt: string;
  /** Each user in the call, with the sessions they joined from, in joining order. */
  sessions: Map<string, Set<string>>;
  /** When someone other than the caller first joined; null while it only rings. */
  answeredAt: number | null;
  /** Ends the call unanswered when the ring time runs out. */
  ringTimer: ReturnType<typeof setTimeout> | null;
}

export class Store {
  readonly users = new Map<string, UserRecord>();
  readonly userIdByPhone = new Map<string, string>();
  readonly sessions = new Map<string, SessionRecord>();
  /** Access-token digest to its record. */
  readonly access = new Map<string, AccessRecord>();
  /** Digest of every refresh token ever issued, current or spent, to its session. */
  readonly refreshOwner = new Map<string, string>();
  readonly otp = new Map<string, OtpRecord>();
  otpDelivery: OtpDelivery = { sms: true, telegram: false, mode: "console" };
  readonly twoFactorChallenges = new Map<string, TwoFactorChallengeRecord>();
  readonly googleFlows = new Map<string, GoogleFlowRecord>();
  /** Ticket digest to its record. */
  readonly googleTickets = new Map<string, GoogleTicketRecord>();
  /** The Google account the provider's page signs in as. */
  googleSubject = "google-dev-account";
  readonly deviceKeys = new Map<string, DeviceKeyRecord>();
  readonly chats = new Map<string, ChatRecord>();
  readonly messages = new Map<string, MessageRecord>();
  /** `senderId:clientMsgId` to the stored message, so a resent message is stored once. */
  readonly messageByClientId = new Map<string, string>();
  readonly attachments = new Map<string, AttachmentRecord>();
  /** The running call of each chat, by chat id. */
  readonly calls = new Map<string, CallRecord>();

  constructor(public appConfig: AppConfig) {}
}
