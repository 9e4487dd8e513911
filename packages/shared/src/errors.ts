import { z } from "zod";
import { integerSchema } from "./schemas/common";

/** The closed list of codes a server error may carry, in their fixed order. */
export const ERROR_CODES = [
  "bad_request",
  "validation_failed",
  "unauthorized",
  "forbidden",
  "not_found",
  "conflict",
  "rate_limited",
  "captcha_required",
  "captcha_failed",
  "country_not_allowed",
  "otp_invalid",
  "otp_expired",
  "otp_attempts_exceeded",
  "otp_resend_too_early",
  "otp_delivery_failed",
  "session_revoked",
  "refresh_reused",
  "username_taken",
  "oauth_not_linked",
  "oauth_failed",
  "group_full",
  "payload_too_large",
  "calls_unavailable",
  "pin_limit",
  "two_factor_invalid",
  "account_banned",
  "registration_closed",
  "internal",
] as const;
export type ErrorCode = (typeof ERROR_CODES)[number];

export const errorCodeSchema = z.enum(ERROR_CODES);

export function isErrorCode(value: unknown): value is ErrorCode {
  return errorCodeSchema.safeParse(value).success;
}

/**
 * The body of a failed answer. Its record is `ApiErrorBody`: the name `ApiError` belongs to
 * the REST client's thrown error.
 */
export const apiErrorSchema = z.object({
  error: z.object({
    code: errorCodeSchema,
    message: z.string(),
    /** Extra facts, e.g. `remainingAttempts` for `otp_invalid`. */
    details: z.unknown().optional(),
    retryAfterSec: integerSchema.min(0).optional(),
  }),
});
export type ApiErrorBody = z.infer<typeof apiErrorSchema>;
