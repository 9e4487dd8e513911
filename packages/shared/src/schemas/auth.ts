import { z } from "zod";
import { integerSchema, timeSchema, urlSchema, uuidSchema } from "./common";
import { otpDeliveryChannelSchema } from "./enums";
import { meSchema } from "./users";

export const authTokensSchema = z.object({
  accessToken: z.string(),
  accessExpiresAt: timeSchema,
  refreshToken: z.string(),
  refreshExpiresAt: timeSchema,
});
export type AuthTokens = z.infer<typeof authTokensSchema>;

export const authResultSchema = z.object({
  tokens: authTokensSchema,
  user: meSchema,
  isNewUser: z.boolean(),
  needsOnboarding: z.boolean(),
});
export type AuthResult = z.infer<typeof authResultSchema>;

export const challengeIdSchema = z.string().min(20).max(128);

/** Answered instead of tokens when the account has two-step verification. */
export const twoFactorChallengeSchema = z.object({
  twoFactorRequired: z.literal(true),
  challengeId: challengeIdSchema,
  expiresInSec: integerSchema,
});
export type TwoFactorChallenge = z.infer<typeof twoFactorChallengeSchema>;

/** Tried as tokens first; a client tells the two apart by `twoFactorRequired`. */
export const otpVerifyResponseSchema = z.union([authResultSchema, twoFactorChallengeSchema]);
export type OtpVerifyResponse = z.infer<typeof otpVerifyResponseSchema>;

export const otpRequestResponseSchema = z.object({
  requestId: uuidSchema,
  channel: otpDeliveryChannelSchema,
  codeLength: integerSchema,
  expiresInSec: integerSchema,
  resendAfterSec: integerSchema,
});
export type OtpRequestResponse = z.infer<typeof otpRequestResponseSchema>;

/** Which channels the server can deliver codes through. */
export const otpChannelsResponseSchema = z.object({
  telegram: z.boolean(),
  sms: z.boolean(),
});
export type OtpChannelsResponse = z.infer<typeof otpChannelsResponseSchema>;

export const twoFactorStatusSchema = z.object({
  enabled: z.boolean(),
  backupCodesLeft: integerSchema,
});
export type TwoFactorStatus = z.infer<typeof twoFactorStatusSchema>;

export const twoFactorSetupResponseSchema = z.object({
  secret: z.string(),
  otpauthUrl: z.string(),
});
export type TwoFactorSetupResponse = z.infer<typeof twoFactorSetupResponseSchema>;

export const twoFactorBackupCodesSchema = z.object({ backupCodes: z.array(z.string()) });
export type TwoFactorBackupCodes = z.infer<typeof twoFactorBackupCodesSchema>;

/** One signed-in device; `current` marks the session making the request. */
export const sessionSchema = z.object({
  id: uuidSchema,
  deviceName: z.string(),
  os: z.string(),
  appVersion: z.string(),
  ip: z.string().nullable(),
  city: z.string().nullable(),
  createdAt: timeSchema,
  lastUsedAt: timeSchema,
  current: z.boolean(),
});
export type SessionInfo = z.infer<typeof sessionSchema>;

export const sessionsResponseSchema = z.object({ sessions: z.array(sessionSchema) });
export type SessionsResponse = z.infer<typeof sessionsResponseSchema>;

export const googleStartResponseSchema = z.object({ authUrl: urlSchema });
export type GoogleStartResponse = z.infer<typeof googleStartResponseSchema>;

export const googleExchangeResponseSchema = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("login"), auth: authResultSchema }),
  z.object({ kind: z.literal("two_factor"), challenge: twoFactorChallengeSchema }),
  z.object({ kind: z.literal("linked"), user: meSchema }),
]);
export type GoogleExchangeResponse = z.infer<typeof googleExchangeResponseSchema>;

export const phoneChangeStartResponseSchema = z.object({
  changeId: uuidSchema,
  step: z.literal("confirm_old"),
  otp: otpRequestResponseSchema,
});
export type PhoneChangeStartResponse = z.infer<typeof phoneChangeStartResponseSchema>;

export const phoneChangeConfirmOldResponseSchema = z.object({
  changeId: uuidSchema,
  step: z.literal("confirm_new"),
  otp: otpRequestResponseSchema,
});
export type PhoneChangeConfirmOldResponse = z.infer<typeof phoneChangeConfirmOldResponseSchema>;
