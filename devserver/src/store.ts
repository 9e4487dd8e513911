import type { AccountSettingsRecord } from "./account/records";
import type { AppConfig, AttachmentKind, DoriType, Envelope, MemberRole, MessageKind } from "@vexo/shared";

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

export class Store {
  readonly users = new Map<string, UserRecord>();
  readonly userIdByPhone = new Map<string, string>();
  readonly sessions = new Map<string, SessionRecord>();
  /** Access-token digest to its record. */
  readonly access = new Map<string, AccessRecord>();
  /** Digest of every refresh token ever issued, current or spent, to its session. */
  readonly refreshOwner = new Map<string, string>();
  readonly otp = new Map<string, OtpRecord>();
  readonly deviceKeys = new Map<string, DeviceKeyRecord>();
  readonly chats = new Map<string, ChatRecord>();
  readonly messages = new Map<string, MessageRecord>();
  /** `senderId:clientMsgId` to the stored message, so a resent message is stored once. */
  readonly messageByClientId = new Map<string, string>();
  readonly attachments = new Map<string, AttachmentRecord>();
  /** Two-step verification, recovery e-mail and linked providers, by user id. */
  readonly accountSettings = new Map<string, AccountSettingsRecord>();

  constructor(public appConfig: AppConfig) {}
}
