import { z } from "zod";
import {
  ATTACHMENT_MAX_BYTES,
  AVATAR_MAX_BYTES,
  AVATAR_MIME,
  VOICE_NOTE_MAX_MS,
} from "../constants";
import { cutText, integerSchema, uuidSchema } from "./common";
import { attachmentKindSchema } from "./enums";
import { deviceIdSchema, queryInteger } from "./fields";

export const registerDeviceKeyBodySchema = z.object({
  deviceId: deviceIdSchema,
  /** An X25519 public key in unpadded base64url. */
  publicKey: z.string().regex(/^[A-Za-z0-9_-]{43}$/, "x25519_public_key"),
});
export type RegisterDeviceKeyBody = z.infer<typeof registerDeviceKeyBodySchema>;

const WAVEFORM_FORMAT = "waveform_format";
const pictureSide = integerSchema.min(1).max(20_000);

export const presignAttachmentBodySchema = z.object({
  fileName: cutText().min(1).max(255),
  mime: cutText().min(3).max(128),
  size: integerSchema.min(1).max(ATTACHMENT_MAX_BYTES),
  encrypted: z.boolean().default(false),
  width: pictureSide.optional(),
  height: pictureSide.optional(),
  kind: attachmentKindSchema.optional(),
  durationMs: integerSchema.min(0).max(VOICE_NOTE_MAX_MS).optional(),
  waveform: z
    .string()
    .max(128, WAVEFORM_FORMAT)
    .regex(/^[A-Za-z0-9+/=_-]*$/, WAVEFORM_FORMAT)
    .optional(),
});
export type PresignAttachmentBody = z.infer<typeof presignAttachmentBodySchema>;
export type PresignAttachmentBodyInput = z.input<typeof presignAttachmentBodySchema>;

export const presignAvatarBodySchema = z.object({
  mime: z.enum(AVATAR_MIME),
  size: integerSchema.min(1).max(AVATAR_MAX_BYTES),
});
export type PresignAvatarBody = z.infer<typeof presignAvatarBodySchema>;

/** `key` is the `id` of the avatar's presign answer. */
export const setAvatarBodySchema = z.object({ key: z.string().min(10).max(256) });
export type SetAvatarBody = z.infer<typeof setAvatarBodySchema>;

export const searchQuerySchema = z.object({
  q: cutText().min(2).max(128),
  doriId: uuidSchema.optional(),
  limit: queryInteger(1, 50, 30),
});
export type SearchQuery = z.infer<typeof searchQuerySchema>;
export type SearchQueryInput = z.input<typeof searchQuerySchema>;

export const registerPushTokenBodySchema = z.object({
  token: cutText().min(10).max(4096),
  platform: z.literal("fcm").default("fcm"),
});
export type RegisterPushTokenBody = z.infer<typeof registerPushTokenBodySchema>;
export type RegisterPushTokenBodyInput = z.input<typeof registerPushTokenBodySchema>;
