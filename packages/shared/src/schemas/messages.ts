import { z } from "zod";
import { MESSAGE_MAX_LENGTH } from "../constants";
import { BASE64URL_PATTERN, integerSchema, paginated, timeSchema, uuidSchema } from "./common";
import { attachmentKindSchema, messageKindSchema } from "./enums";

export const ENVELOPE_CIPHERTEXT_MAX_LENGTH = 65_536;
export const ENVELOPE_NONCE_MAX_LENGTH = 64;
export const MESSAGE_MAX_ATTACHMENTS = 10;
export const MESSAGE_MAX_ENVELOPES = 64;

export const attachmentSchema = z.object({
  /** The `id` of the upload's presign answer. */
  id: uuidSchema,
  fileName: z.string(),
  mime: z.string(),
  /** Bytes announced at presign time; for an encrypted file, the sealed length. */
  size: integerSchema,
  width: integerSchema.nullable(),
  height: integerSchema.nullable(),
  /** The file key travels only inside the end-to-end payload. */
  encrypted: z.boolean(),
  kind: attachmentKindSchema,
  durationMs: integerSchema.nullable(),
  waveform: z.string().nullable(),
});
export type Attachment = z.infer<typeof attachmentSchema>;

export const reactionSummarySchema = z.object({
  emoji: z.string(),
  userIds: z.array(uuidSchema),
});
export type ReactionSummary = z.infer<typeof reactionSummarySchema>;

const base64url = (max: number) =>
  z.string().max(max).regex(BASE64URL_PATTERN, "base64url_format");

/** One sealed copy of an encrypted message; both ids are `DeviceKey.id`s, not device ids. */
export const envelopeSchema = z.object({
  recipientDeviceId: uuidSchema,
  senderDeviceId: uuidSchema,
  ciphertext: base64url(ENVELOPE_CIPHERTEXT_MAX_LENGTH),
  nonce: base64url(ENVELOPE_NONCE_MAX_LENGTH),
});
export type Envelope = z.infer<typeof envelopeSchema>;

export const replyPreviewSchema = z.object({
  id: uuidSchema,
  senderId: uuidSchema.nullable(),
  body: z.string().nullable(),
  kind: messageKindSchema,
  deleted: z.boolean(),
});
export type ReplyPreview = z.infer<typeof replyPreviewSchema>;

export const forwardedFromSchema = z.object({
  messageId: uuidSchema.nullable(),
  senderId: uuidSchema.nullable(),
});
export type ForwardedFrom = z.infer<typeof forwardedFromSchema>;

/** Message ids grow in string order with the time the server stored them. */
export const messageSchema = z.object({
  id: uuidSchema,
  doriId: uuidSchema,
  senderId: uuidSchema.nullable(),
  clientMsgId: uuidSchema,
  kind: messageKindSchema,
  body: z.string().nullable(),
  replyTo: replyPreviewSchema.nullable(),
  forwardedFrom: forwardedFromSchema.nullable(),
  attachments: z.array(attachmentSchema),
  reactions: z.array(reactionSummarySchema),
  envelopes: z.array(envelopeSchema),
  editedAt: timeSchema.nullable(),
  deletedAt: timeSchema.nullable(),
  createdAt: timeSchema,
});
export type Message = z.infer<typeof messageSchema>;

export const historyResponseSchema = paginated(messageSchema);
export type HistoryResponse = z.infer<typeof historyResponseSchema>;

export const sendMessageBodySchema = z
  .object({
    clientMsgId: uuidSchema,
    body: z.string().max(MESSAGE_MAX_LENGTH).optional(),
    replyToId: uuidSchema.optional(),
    attachmentIds: z.array(uuidSchema).max(MESSAGE_MAX_ATTACHMENTS).default([]),
    envelopes: z.array(envelopeSchema).max(MESSAGE_MAX_ENVELOPES).optional(),
  })
  .superRefine((message, ctx) => {
    const hasText = message.body !== undefined && message.body.trim() !== "";
    const hasAttachment = message.attachmentIds.length > 0;
    const hasEnvelope = (message.envelopes?.length ?? 0) > 0;
    if (!hasText && !hasAttachment && !hasEnvelope) {
      ctx.addIssue({ code: z.ZodIssueCode.custom, message: "empty_message" });
    }
  });
export type SendMessageBody = z.infer<typeof sendMessageBodySchema>;
export type SendMessageBodyInput = z.input<typeof sendMessageBodySchema>;
