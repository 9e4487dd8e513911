import { z } from "zod";
import { integerSchema, timeSchema, urlSchema, uuidSchema } from "./common";
import { messageSchema } from "./messages";

/** One registered end-to-end device key; envelopes name it by `id`. */
export const deviceKeySchema = z.object({
  id: uuidSchema,
  userId: uuidSchema,
  /** The device's own id, not the key id. */
  deviceId: z.string(),
  /** An X25519 public key, 43 characters of unpadded base64url. */
  publicKey: z.string(),
  createdAt: timeSchema,
  revoked: z.boolean(),
});
export type DeviceKey = z.infer<typeof deviceKeySchema>;

export const deviceKeysResponseSchema = z.object({ devices: z.array(deviceKeySchema) });
export type DeviceKeysResponse = z.infer<typeof deviceKeysResponseSchema>;

export const presignResponseSchema = z.object({
  /** The new attachment's id, or for an avatar the storage key: an opaque handle. */
  id: z.string(),
  uploadUrl: urlSchema,
  /** Headers the upload must carry. */
  headers: z.record(z.string(), z.string()),
  expiresInSec: integerSchema,
});
export type PresignResponse = z.infer<typeof presignResponseSchema>;

export const mediaUrlResponseSchema = z.object({
  url: urlSchema,
  expiresInSec: integerSchema,
});
export type MediaUrlResponse = z.infer<typeof mediaUrlResponseSchema>;

export const searchHitSchema = z.object({
  message: messageSchema,
  doriTitle: z.string(),
});
export type SearchHit = z.infer<typeof searchHitSchema>;

export const searchResponseSchema = z.object({ messages: z.array(searchHitSchema) });
export type SearchResponse = z.infer<typeof searchResponseSchema>;

export const pushConfigSchema = z.object({
  projectId: z.string(),
  applicationId: z.string(),
  apiKey: z.string(),
  senderId: z.string(),
});
export type PushConfig = z.infer<typeof pushConfigSchema>;

export const pushConfigResponseSchema = z.object({ fcm: pushConfigSchema.nullable() });
export type PushConfigResponse = z.infer<typeof pushConfigResponseSchema>;
