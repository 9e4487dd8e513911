import { z } from "zod";
import { phoneE164Schema } from "../phone";
import { urlSchema, uuidSchema } from "./common";
import { oauthPlatformSchema, otpChannelSchema } from "./enums";
import { challengeIdSchema } from "./auth";
import { deviceIdSchema, deviceInfoSchema, otpCodeSchema, twoFactorCodeSchema } from "./fields";

export const otpRequestBodySchema = z.object({
  phone: phoneE164Schema,
  deviceId: deviceIdSchema,
  channel: otpChannelSchema.default("auto"),
  /** A captcha token. */
  turnstileToken: z.string().max(2048).optional(),
});
export type OtpRequestBody = z.infer<typeof otpRequestBodySchema>;
export type OtpRequestBodyInput = z.input<typeof otpRequestBodySchema>;

export const otpResendBodySchema = otpRequestBodySchema.extend({ requestId: uuidSchema });
export type OtpResendBody = z.infer<typeof otpResendBodySchema>;
export type OtpResendBodyInput = z.input<typeof otpResendBodySchema>;

export const otpVerifyBodySchema = z.object({
  requestId: uuidSchema,
  phone: phoneE164Schema,
  code: otpCodeSchema,
  device: deviceInfoSchema,
});
export type OtpVerifyBody = z.infer<typeof otpVerifyBodySchema>;
export type OtpVerifyBodyInput = z.input<typeof otpVerifyBodySchema>;

export const twoFactorVerifyBodySchema = z.object({
  challengeId: challengeIdSchema,
  code: twoFactorCodeSchema,
  device: deviceInfoSchema,
});
export type TwoFactorVerifyBody = z.infer<typeof twoFactorVerifyBodySchema>;
export type TwoFactorVerifyBodyInput = z.input<typeof twoFactorVerifyBodySchema>;

export const twoFactorCodeBodySchema = z.object({ code: twoFactorCodeSchema });
export type TwoFactorCodeBody = z.infer<typeof twoFactorCodeBodySchema>;

export const refreshBodySchema = z.object({ refreshToken: z.string().min(20).max(256) });
export type RefreshBody = z.infer<typeof refreshBodySchema>;

/** An S256 PKCE challenge: unpadded base64url of a SHA-256 digest. */
export const pkceChallengeSchema = z.string().regex(/^[A-Za-z0-9_-]{43}$/, "pkce_challenge");
/** A PKCE verifier in the RFC 7636 alphabet. */
export const pkceVerifierSchema = z.string().regex(/^[A-Za-z0-9._~-]{43,128}$/, "pkce_verifier");

export const googleStartBodySchema = z.object({
  codeChallenge: pkceChallengeSchema,
  mode: z.enum(["login", "link"]),
  platform: oauthPlatformSchema,
  webOrigin: urlSchema.optional(),
});
export type GoogleStartBody = z.infer<typeof googleStartBodySchema>;

export const googleExchangeBodySchema = z.object({
  ticket: z.string().min(20).max(128),
  codeVerifier: pkceVerifierSchema,
  device: deviceInfoSchema.optional(),
});
export type GoogleExchangeBody = z.infer<typeof googleExchangeBodySchema>;
export type GoogleExchangeBodyInput = z.input<typeof googleExchangeBodySchema>;

// Local part: dot-separated groups, not ending in an apostrophe; domain: labels that start with
// a letter or digit, then a last label of two or more letters.
const EMAIL_PATTERN =
  /^(?:[A-Za-z0-9_'+-]+\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;
export const emailSchema = z.string().max(254).regex(EMAIL_PATTERN, "invalid_email");

export const emailLinkBodySchema = z.object({ email: emailSchema });
export type EmailLinkBody = z.infer<typeof emailLinkBodySchema>;

export const emailVerifyBodySchema = z.object({ token: z.string().min(20).max(128) });
export type EmailVerifyBody = z.infer<typeof emailVerifyBodySchema>;

export const phoneChangeStartBodySchema = z.object({
  newPhone: phoneE164Schema,
  deviceId: deviceIdSchema,
});
export type PhoneChangeStartBody = z.infer<typeof phoneChangeStartBodySchema>;

export const phoneChangeConfirmBodySchema = z.object({
  changeId: uuidSchema,
  code: otpCodeSchema,
});
export type PhoneChangeConfirmBody = z.infer<typeof phoneChangeConfirmBodySchema>;
