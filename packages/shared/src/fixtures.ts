import type {
  Announcement,
  AppConfig,
  Attachment,
  AuthResult,
  AuthTokens,
  Call,
  CallJoinResponse,
  CallsStateResponse,
  CallSystemPayload,
  DeviceKey,
  DoriDetails,
  DoriMember,
  DoriPreview,
  DoriSummary,
  Envelope,
  Health,
  HistoryResponse,
  MediaUrlResponse,
  Me,
  Message,
  OtpChannelsResponse,
  OtpRequestResponse,
  Presence,
  PresignResponse,
  PublicUser,
  PushConfigResponse,
  ReactionSummary,
  Receipt,
  SearchResponse,
  SendMessageBodyInput,
  SessionInfo,
  TwoFactorChallenge,
  TwoFactorStatus,
} from "./schemas";

// Small valid records for tests of every workspace. They are frozen: a test that wants a
// variant spreads one (`{ ...fixtures.message, body: null }`) instead of changing it for all.

/** Ids in the time-ordered form the server issues, so string order is creation order. */
export const ids = {
  me: "01900000-0000-7000-8000-000000000001",
  peer: "01900000-0000-7000-8000-000000000002",
  dori: "01900000-0000-7000-8000-0000000000d1",
  message: "01900000-0001-7000-8000-0000000000a1",
  olderMessage: "01900000-0000-7000-8000-0000000000a0",
  clientMsg: "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b",
  attachment: "01900000-0000-7000-8000-0000000000f1",
  myDeviceKey: "01900000-0000-7000-8000-0000000000e1",
  peerDeviceKey: "01900000-0000-7000-8000-0000000000e2",
  session: "01900000-0000-7000-8000-0000000000c1",
  call: "01900000-0000-7000-8000-0000000000b1",
  otpRequest: "01900000-0000-7000-8000-000000000011",
} as const;

const createdAt = "2024-05-01T09:30:00Z";

const attachment: Attachment = {
  id: ids.attachment,
  fileName: "photo.jpg",
  mime: "image/jpeg",
  size: 204_800,
  width: 1280,
  height: 960,
  encrypted: false,
  kind: "image",
  durationMs: null,
  waveform: null,
};

const reaction: ReactionSummary = { emoji: "👍", userIds: [ids.peer] };

const envelope: Envelope = {
  recipientDeviceId: ids.peerDeviceKey,
  senderDeviceId: ids.myDeviceKey,
  ciphertext: "q83vEjRWeJA-_w",
  nonce: "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",
};

const message: Message = {
  id: ids.message,
  doriId: ids.dori,
  senderId: ids.peer,
  clientMsgId: ids.clientMsg,
  kind: "text",
  body: "Привет!",
  replyTo: {
    id: ids.olderMessage,
    senderId: ids.me,
    body: "Как дела?",
    kind: "text",
    deleted: false,
  },
  forwardedFrom: null,
  attachments: [attachment],
  reactions: [reaction],
  envelopes: [],
  editedAt: null,
  deletedAt: null,
  createdAt: "2024-05-01T10:00:00.123Z",
};

const publicUser: PublicUser = {
  id: ids.peer,
  username: "alice",
  displayName: "Алиса",
  avatarUrl: null,
  bio: null,
  lastSeenAt: "2024-05-01T10:05:00Z",
  deleted: false,
};

const me: Me = {
  id: ids.me,
  phone: "+79123456789",
  username: "bob_b",
  displayName: "Боб",
  avatarUrl: "https://cdn.example.com/a/bob.jpg",
  bio: "о себе",
  email: "bob@example.com",
  emailVerified: true,
  linkedProviders: ["google"],
  twoFactorEnabled: false,
  hideLastSeen: false,
  createdAt,
};

const doriSummary: DoriSummary = {
  id: ids.dori,
  type: "direct",
  title: "Алиса",
  avatarUrl: null,
  isE2ee: false,
  peer: publicUser,
  memberCount: 2,
  role: "member",
  pinnedAt: null,
  archivedAt: null,
  mutedUntil: null,
  markedUnread: false,
  username: null,
  isPublic: false,
  lastMessage: message,
  lastMessageAt: message.createdAt,
  unreadCount: 1,
  lastReadId: ids.olderMessage,
  createdAt,
};

const doriMember: DoriMember = { user: publicUser, role: "admin", joinedAt: createdAt };

const doriDetails: DoriDetails = {
  ...doriSummary,
  type: "group",
  title: "Команда",
  peer: null,
  role: "owner",
  description: null,
  members: [doriMember],
  inviteLink: "https://vexo.example.com/join/Zx81kQ",
  signMessages: false,
  reactionsEnabled: true,
};

const doriPreview: DoriPreview = {
  id: ids.dori,
  type: "channel",
  title: "Новости",
  description: "Канал новостей",
  avatarUrl: null,
  username: "news_channel",
  isPublic: true,
  memberCount: 1200,
  isMember: false,
  posts: [message],
};

const receipt: Receipt = { userId: ids.peer, lastDeliveredId: ids.message, lastReadId: null };

const presence: Presence = { userId: ids.peer, online: false, lastSeenAt: "2024-05-01T10:05:00Z" };

const authTokens: AuthTokens = {
  accessToken: "access-token-0123456789",
  accessExpiresAt: "2024-05-01T10:15:00Z",
  refreshToken: "refresh-token-0123456789",
  refreshExpiresAt: "2024-06-30T10:00:00Z",
};

const authResult: AuthResult = {
  tokens: authTokens,
  user: me,
  isNewUser: false,
  needsOnboarding: false,
};

const twoFactorChallenge: TwoFactorChallenge = {
  twoFactorRequired: true,
  challengeId: "chal_0123456789abcdefghij",
  expiresInSec: 300,
};

const otpRequestResponse: OtpRequestResponse = {
  requestId: ids.otpRequest,
  channel: "sms",
  codeLength: 6,
  expiresInSec: 300,
  resendAfterSec: 60,
};

const otpChannels: OtpChannelsResponse = { telegram: true, sms: true };

const twoFactorStatus: TwoFactorStatus = { enabled: true, backupCodesLeft: 8 };

const session: SessionInfo = {
  id: ids.session,
  deviceName: "Рабочий ноутбук",
  os: "Linux 6.1",
  appVersion: "0.3.0",
  ip: "203.0.113.7",
  city: null,
  createdAt,
  lastUsedAt: "2024-05-01T10:00:00Z",
  current: true,
};

const deviceKey: DeviceKey = {
  id: ids.myDeviceKey,
  userId: ids.me,
  deviceId: "device-0123456789",
  publicKey: "hSDwCYkwp1R0i33ctD73Wg2_Og0mOBr066SpjqqbTmo",
  createdAt,
  revoked: false,
};

const presignResponse: PresignResponse = {
  id: ids.attachment,
  uploadUrl: "https://storage.example.com/upload/f1?sig=abc",
  headers: { "content-type": "image/jpeg" },
  expiresInSec: 600,
};

const mediaUrl: MediaUrlResponse = {
  url: "https://storage.example.com/get/f1?sig=def",
  expiresInSec: 600,
};

const searchResponse: SearchResponse = { messages: [{ message, doriTitle: "Алиса" }] };

const pushConfigResponse: PushConfigResponse = { fcm: null };

const call: Call = {
  id: ids.call,
  doriId: ids.dori,
  kind: "video",
  startedBy: ids.peer,
  startedAt: "2024-05-01T10:10:00Z",
  participants: [ids.peer],
};

const callJoin: CallJoinResponse = { call, url: "wss://media.example.com", token: "join-token" };

const callsState: CallsStateResponse = { enabled: true, calls: [call] };

const callSystemPayload: CallSystemPayload = {
  action: "call",
  kind: "audio",
  durationSec: 75,
  missed: false,
};

const announcement: Announcement = {
  id: "ann-1",
  text: "Плановые работы в субботу",
  level: "warning",
  link: null,
};

const appConfig: AppConfig = {
  latestVersion: "0.3.1",
  minVersion: "0.2.0",
  releaseNotes: null,
  announcement,
  registrationOpen: true,
  downloads: {
    "macos-arm64": "https://download.example.com/vexo-arm64.dmg",
    "macos-x64": "https://download.example.com/vexo-x64.dmg",
    windows: "https://download.example.com/vexo.exe",
    android: "https://download.example.com/vexo.apk",
  },
};

const health: Health = { status: "ok", checks: { db: "ok", storage: "ok" }, version: "1.4.0" };

const historyResponse: HistoryResponse = { items: [message], nextCursor: ids.olderMessage };

const sendMessageBody: SendMessageBodyInput = { clientMsgId: ids.clientMsg, body: "Привет!" };

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

export const fixtures = deepFreeze({
  attachment,
  reaction,
  envelope,
  message,
  historyResponse,
  sendMessageBody,
  publicUser,
  me,
  doriSummary,
  doriMember,
  doriDetails,
  doriPreview,
  receipt,
  presence,
  authTokens,
  authResult,
  twoFactorChallenge,
  otpRequestResponse,
  otpChannels,
  twoFactorStatus,
  session,
  deviceKey,
  presignResponse,
  mediaUrl,
  searchResponse,
  pushConfigResponse,
  call,
  callJoin,
  callsState,
  callSystemPayload,
  announcement,
  appConfig,
  health,
});
export type Fixtures = typeof fixtures;

/** The message with nothing around it (no reply, attachments or reactions), to spread variants from. */
export const bareMessage: Message = deepFreeze({ ...message, replyTo: null, attachments: [], reactions: [] });
