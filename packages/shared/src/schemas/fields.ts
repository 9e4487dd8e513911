import { z } from "zod";
import {
  DISPLAY_NAME_MAX_LENGTH,
  OTP_CODE_LENGTH,
  USERNAME_MAX_LENGTH,
  USERNAME_MIN_LENGTH,
  USERNAME_PATTERN,
} from "../constants";
import { cutText, uuidSchema } from "./common";

// Building blocks of request bodies and queries. The issue texts named here are part of the
// wire contract: the server answers with them and screens may match on them.

export const idSchema = uuidSchema;

/** The installation's own device id (not a device key id). */
export const deviceIdSchema = cutText().min(8).max(128);

export const otpCodeSchema = cutText().regex(new RegExp(`^\\d{${OTP_CODE_LENGTH}}$`), "otp_format");

/** Six digits from an authenticator, or a backup code such as ABCD-1234 (the dash optional). */
export const twoFactorCodeSchema = cutText().regex(
  /^(?:\d{6}|[A-Za-z0-9]{4}-?[A-Za-z0-9]{4})$/,
  "two_factor_code",
);

// Every check of a user name reports the same issue: screens show one text for all of them.
const USERNAME_FORMAT = "username_format";
export const usernameSchema = cutText()
  .min(USERNAME_MIN_LENGTH, USERNAME_FORMAT)
  .max(USERNAME_MAX_LENGTH, USERNAME_FORMAT)
  .regex(new RegExp(USERNAME_PATTERN), USERNAME_FORMAT)
  .refine((name) => !name.includes("__"), USERNAME_FORMAT);

export const displayNameSchema = cutText().min(1).max(DISPLAY_NAME_MAX_LENGTH);

const EMOJI_FORMAT = "emoji_format";
export const emojiSchema = z
  .string()
  .min(1, EMOJI_FORMAT)
  .max(16, EMOJI_FORMAT)
  .regex(/^[\p{Extended_Pictographic}\p{Emoji_Component}\u200D\uFE0F]+$/u, EMOJI_FORMAT);

/** The device record every sign-in sends. */
export const deviceInfoSchema = z.object({
  deviceId: deviceIdSchema,
  deviceName: cutText().max(128).default(""),
  os: cutText().max(64).default(""),
  appVersion: cutText().max(32).default(""),
});
export type DeviceInfo = z.infer<typeof deviceInfoSchema>;
export type DeviceInfoInput = z.input<typeof deviceInfoSchema>;

/**
 * A query member that arrives as text: an empty text reads as 0, a non-numeric one fails, an
 * absent one takes the default.
 */
export function queryInteger(min: number, max: number, fallback: number) {
  return z.coerce.number().int().min(min).max(max).default(fallback);
}

/** Issue of an update body that names none of its fields. */
export const EMPTY_UPDATE = "empty_update";

/** Refuses an update whose read holds none of `fields` (unknown members were dropped already). */
export function requireOneOf<T extends Record<string, unknown>>(fields: readonly (keyof T)[]) {
  return (body: T, ctx: z.RefinementCtx) => {
    if (!fields.some((field) => body[field] !== undefined)) {
      ctx.addIssue({ code: z.ZodIssueCode.custom, message: EMPTY_UPDATE });
    }
  };
}

export const AVATAR_URL_MAX_LENGTH = 1024;
