import {
  appConfigSchema,
  attachmentSchema,
  authResultSchema,
  authTokensSchema,
  callJoinResponseSchema,
  callsStateResponseSchema,
  channelSearchResponseSchema,
  deviceKeySchema,
  deviceKeysResponseSchema,
  doriDetailsSchema,
  doriListResponseSchema,
  doriPreviewSchema,
  doriSummarySchema,
  googleExchangeResponseSchema,
  historyResponseSchema,
  inviteLinkResponseSchema,
  mediaUrlResponseSchema,
  meSchema,
  messageSchema,
  otpChannelsResponseSchema,
  otpRequestResponseSchema,
  otpVerifyResponseSchema,
  presenceResponseSchema,
  presignResponseSchema,
  publicUserSchema,
  pushConfigResponseSchema,
  receiptSchema,
  receiptsResponseSchema,
  searchResponseSchema,
  sessionsResponseSchema,
  twoFactorBackupCodesSchema,
  twoFactorSetupResponseSchema,
  twoFactorStatusSchema,
  userSearchResponseSchema,
} from "@vexo/shared";
import type {
  AVATAR_MIME,
  CallKind,
  CreateDoriBodyInput,
  Envelope,
  GoogleExchangeBodyInput,
  GoogleStartBody,
  MediaTab,
  MemberRole,
  OtpChannel,
  OtpRequestBodyInput,
  OtpVerifyBodyInput,
  PresignAttachmentBodyInput,
  SendMessageBodyInput,
  TwoFactorVerifyBodyInput,
  updateDoriBodySchema,
  updateMyDoriSettingsBodySchema,
  updateProfileBodySchema,
} from "@vexo/shared";
import type { z } from "zod";
import {
  forwardResponse,
  ok,
  phoneChangeResponse,
  reactionsResponse,
  startResponse,
  usernameAvailable,
} from "./answers";
import type { ApiClient, QueryValue, RequestOptions, Schema } from "./client";
import { type LazyPath, path } from "./path-segment";

export type AvatarMime = (typeof AVATAR_MIME)[number];

export interface ResendOtpBody {
  requestId: string;
  phone: string;
  deviceId: string;
  channel: OtpChannel;
}

export interface PageQuery {
  before?: string;
  after?: string;
  limit?: number;
}

export interface MediaPageQuery {
  tab: MediaTab;
  before?: string;
  limit?: number;
}

/** Every server operation the page knows, each one call of the REST client. */
export function createApi(client: ApiClient) {
  type Options = Omit<RequestOptions, "schema">;
  // Async, so that a refused path parameter rejects the call instead of throwing at it.
  const read = async <T>(method: string, at: string | LazyPath, schema: Schema<T>, options: Options = {}) =>
    client.request(method, typeof at === "string" ? at : at(), { ...options, schema });
  const send = async (method: string, at: string | LazyPath, options: Options = {}) =>
    client.request(method, typeof at === "string" ? at : at(), options);
  const noToken = { auth: false } as const;
  const query = (entries: Record<string, QueryValue>) => entries;

  return {
    client,

    auth: {
      otpChannels: () => read("GET", "/v1/auth/otp/channels", otpChannelsResponseSchema, noToken),
      requestOtp: (body: OtpRequestBodyInput) =>
        read("POST", "/v1/auth/otp/request", otpRequestResponseSchema, {
          ...noToken,
          body: {
            phone: body.phone,
            deviceId: body.deviceId,
            channel: body.channel,
            turnstileToken: body.turnstileToken,
          },
        }),
      resendOtp: (body: ResendOtpBody) =>
        read("POST", "/v1/auth/otp/resend", otpRequestResponseSchema, {
          ...noToken,
          body: {
            requestId: body.requestId,
            phone: body.phone,
            deviceId: body.deviceId,
            channel: body.channel,
          },
        }),
      verifyOtp: (body: OtpVerifyBodyInput) =>
        read("POST", "/v1/auth/otp/verify", otpVerifyResponseSchema, {
          ...noToken,
          body: { requestId: body.requestId, phone: body.phone, code: body.code, device: body.device },
        }),
      verifyTwoFactor: (body: TwoFactorVerifyBodyInput) =>
        read("POST", "/v1/auth/2fa/verify", authResultSchema, {
          ...noToken,
          body: { challengeId: body.challengeId, code: body.code, device: body.device },
        }),
      refresh: (refreshToken: string) =>
        read("POST", "/v1/auth/refresh", authTokensSchema, { ...noToken, body: { refreshToken } }),
      /** With the access token to end, when the session no longer hands it out (the sign-out). */
      logout: (accessToken?: string) => send("POST", "/v1/auth/logout", accessToken === undefined ? {} : { bearer: accessToken }),
      sessions: () => read("GET", "/v1/auth/sessions", sessionsResponseSchema),
      revokeSession: (id: string) => send("DELETE", path`/v1/auth/sessions/${id}`),
      revokeOthers: () => send("POST", "/v1/auth/sessions/revoke-others"),
      googleStart: (body: GoogleStartBody) =>
        read("POST", "/v1/auth/oauth/google/start", startResponse, {
          body: {
            codeChallenge: body.codeChallenge,
            mode: body.mode,
            platform: body.platform,
            webOrigin: body.webOrigin,
          },
        }),
      googleExchange: (body: GoogleExchangeBodyInput) =>
        read("POST", "/v1/auth/oauth/google/exchange", googleExchangeResponseSchema, {
          ...noToken,
          body: { ticket: body.ticket, codeVerifier: body.codeVerifier, device: body.device },
        }),
    },

    me: {
      get: () => read("GET", "/v1/me", meSchema),
      update: (body: z.input<typeof updateProfileBodySchema>) =>
        read("PATCH", "/v1/me", meSchema, { body }),
      remove: () => send("DELETE", "/v1/me", { body: { confirm: "DELETE" } }),
      usernameAvailable: (username: string) =>
        read("GET", "/v1/users/username-available", usernameAvailable, {
          query: query({ username }),
        }),
      linkEmail: (email: string) => read("POST", "/v1/me/email", ok, { body: { email } }),
      unlinkGoogle: () => send("DELETE", "/v1/me/identities/google"),
      twoFactor: {
        status: () => read("GET", "/v1/me/2fa", twoFactorStatusSchema),
        setup: () => read("POST", "/v1/me/2fa/setup", twoFactorSetupResponseSchema),
        enable: (code: string) =>
          read("POST", "/v1/me/2fa/enable", twoFactorBackupCodesSchema, { body: { code } }),
        disable: (code: string) => send("POST", "/v1/me/2fa/disable", { body: { code } }),
        backupCodes: (code: string) =>
          read("POST", "/v1/me/2fa/backup-codes", twoFactorBackupCodesSchema, { body: { code } }),
      },
      startPhoneChange: (newPhone: string, deviceId: string) =>
        read("POST", "/v1/me/phone/change/start", phoneChangeResponse, {
          body: { newPhone, deviceId },
        }),
      confirmOldPhone: (changeId: string, code: string) =>
        read("POST", "/v1/me/phone/change/confirm-old", phoneChangeResponse, {
          body: { changeId, code },
        }),
      confirmNewPhone: (changeId: string, code: string) =>
        read("POST", "/v1/me/phone/change/confirm-new", meSchema, { body: { changeId, code } }),
    },

    users: {
      search: (q: string) =>
        read("GET", "/v1/users/search", userSearchResponseSchema, { query: query({ q }) }),
      get: (id: string) => read("GET", path`/v1/users/${id}`, publicUserSchema),
      presence: (userIds: readonly string[]) =>
        read("GET", "/v1/presence", presenceResponseSchema, {
          query: query({ userIds: userIds.join(",") }),
        }),
    },

    chats: {
      list: () => read("GET", "/v1/chats", doriListResponseSchema),
      get: (id: string) => read("GET", path`/v1/chats/${id}`, doriDetailsSchema),
      create: (body: CreateDoriBodyInput) => read("POST", "/v1/chats", doriSummarySchema, { body }),
      update: (id: string, body: z.input<typeof updateDoriBodySchema>) =>
        read("PATCH", path`/v1/chats/${id}`, doriDetailsSchema, { body }),
      updateMine: (id: string, body: z.input<typeof updateMyDoriSettingsBodySchema>) =>
        read("PATCH", path`/v1/chats/${id}/me`, doriSummarySchema, {
          body: {
            pinned: body.pinned,
            archived: body.archived,
            mutedUntil: body.mutedUntil,
            markedUnread: body.markedUnread,
          },
        }),
      media: (id: string, page: MediaPageQuery) =>
        read("GET", path`/v1/chats/${id}/media`, historyResponseSchema, {
          query: query({ tab: page.tab, before: page.before, limit: page.limit }),
        }),
      join: (id: string) => read("POST", path`/v1/chats/${id}/join`, doriSummarySchema),
      resetInviteLink: (id: string) =>
        read("POST", path`/v1/chats/${id}/invite-link`, inviteLinkResponseSchema),
      addMembers: (id: string, userIds: string[]) =>
        read("POST", path`/v1/chats/${id}/members`, doriDetailsSchema, { body: { userIds } }),
      removeMember: (id: string, userId: string) =>
        send("DELETE", path`/v1/chats/${id}/members/${userId}`),
      setRole: (id: string, userId: string, role: MemberRole) =>
        read("PATCH", path`/v1/chats/${id}/members/${userId}`, doriDetailsSchema, {
          body: { role },
        }),
      history: (id: string, page: PageQuery = {}) =>
        read("GET", path`/v1/chats/${id}/messages`, historyResponseSchema, {
          query: query({ before: page.before, after: page.after, limit: page.limit }),
        }),
      send: (id: string, body: SendMessageBodyInput) =>
        read("POST", path`/v1/chats/${id}/messages`, messageSchema, { body }),
      read: (id: string, messageId: string) =>
        read("POST", path`/v1/chats/${id}/read`, receiptSchema, { body: { messageId } }),
      receipts: (id: string) => read("GET", path`/v1/chats/${id}/receipts`, receiptsResponseSchema),
    },

    channels: {
      search: (q: string) =>
        read("GET", "/v1/channels/search", channelSearchResponseSchema, { query: query({ q }) }),
      byUsername: (username: string) =>
        read("GET", path`/v1/channels/by-username/${username}`, doriPreviewSchema),
    },

    invites: {
      preview: (token: string) => read("GET", path`/v1/invites/${token}`, doriPreviewSchema),
      join: (token: string) => read("POST", path`/v1/invites/${token}/join`, doriSummarySchema),
    },

    app: {
      config: () => read("GET", "/v1/app/config", appConfigSchema, noToken),
      visit: (page: "site" | "app") => send("POST", "/v1/stats/visit", { ...noToken, body: { page } }),
    },

    keys: {
      register: (deviceId: string, publicKey: string) =>
        read("PUT", "/v1/keys/device", deviceKeySchema, { body: { deviceId, publicKey } }),
      forDori: (doriId: string) =>
        read("GET", path`/v1/chats/${doriId}/devices/keys`, deviceKeysResponseSchema),
      forUser: (userId: string) =>
        read("GET", path`/v1/users/${userId}/devices/keys`, deviceKeysResponseSchema),
    },

    attachments: {
      presign: (body: PresignAttachmentBodyInput) =>
        read("POST", "/v1/attachments/presign", presignResponseSchema, { body }),
      complete: (id: string) => read("POST", path`/v1/attachments/${id}/complete`, attachmentSchema),
      url: (id: string) => read("GET", path`/v1/attachments/${id}/url`, mediaUrlResponseSchema),
      presignAvatar: (mime: AvatarMime, size: number) =>
        read("POST", "/v1/me/avatar/presign", presignResponseSchema, { body: { mime, size } }),
      setAvatar: (key: string) => read("POST", "/v1/me/avatar", meSchema, { body: { key } }),
      removeAvatar: () => read("DELETE", "/v1/me/avatar", meSchema),
    },

    calls: {
      state: () => read("GET", "/v1/calls", callsStateResponseSchema),
      start: (doriId: string, kind: CallKind) =>
        read("POST", path`/v1/chats/${doriId}/call`, callJoinResponseSchema, { body: { kind } }),
      join: (doriId: string) => read("POST", path`/v1/chats/${doriId}/call/join`, callJoinResponseSchema),
      decline: (doriId: string) => send("POST", path`/v1/chats/${doriId}/call/decline`),
      leave: (doriId: string) => send("POST", path`/v1/chats/${doriId}/call/leave`),
    },

    push: {
      config: () => read("GET", "/v1/push/config", pushConfigResponseSchema),
      register: (token: string) =>
        send("PUT", "/v1/push/token", { body: { token, platform: "fcm" } }),
      unregister: (token: string) =>
        send("DELETE", "/v1/push/token", { body: { token, platform: "fcm" } }),
    },

    search: (q: string, doriId?: string) =>
      read("GET", "/v1/search", searchResponseSchema, { query: query({ q, doriId }) }),

    messages: {
      edit: (id: string, body: string) =>
        read("PATCH", path`/v1/messages/${id}`, messageSchema, { body: { body } }),
      editEncrypted: (id: string, envelopes: Envelope[]) =>
        read("PATCH", path`/v1/messages/${id}`, messageSchema, { body: { envelopes } }),
      remove: (id: string) => send("DELETE", path`/v1/messages/${id}`),
      forward: (messageIds: string[], toDoriIds: string[]) =>
        read("POST", "/v1/messages/forward", forwardResponse, { body: { messageIds, toDoriIds } }),
      react: (id: string, emoji: string) =>
        read("PUT", path`/v1/messages/${id}/reactions/${emoji}`, reactionsResponse),
      unreact: (id: string, emoji: string) =>
        read("DELETE", path`/v1/messages/${id}/reactions/${emoji}`, reactionsResponse),
    },
  };
}

export type Api = ReturnType<typeof createApi>;
