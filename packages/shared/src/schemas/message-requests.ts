import { z } from "zod";
import { MESSAGE_MAX_LENGTH, PAGE_SIZE_DEFAULT, PAGE_SIZE_MAX } from "../constants";
import { uuidSchema } from "./common";
import { mediaTabSchema } from "./enums";
import { queryInteger } from "./fields";
import { envelopeSchema, MESSAGE_MAX_ENVELOPES } from "./messages";

export const editMessageBodySchema = z.object({
  body: z.string().max(MESSAGE_MAX_LENGTH).optional(),
  envelopes: z.array(envelopeSchema).max(MESSAGE_MAX_ENVELOPES).optional(),
});
export type EditMessageBody = z.infer<typeof editMessageBodySchema>;

export const forwardBodySchema = z.object({
  messageIds: z.array(uuidSchema).min(1).max(50),
  toDoriIds: z.array(uuidSchema).min(1).max(20),
});
export type ForwardBody = z.infer<typeof forwardBodySchema>;

const pageLimit = () => queryInteger(1, PAGE_SIZE_MAX, PAGE_SIZE_DEFAULT);

export const historyQuerySchema = z.object({
  before: uuidSchema.optional(),
  after: uuidSchema.optional(),
  limit: pageLimit(),
});
export type HistoryQuery = z.infer<typeof historyQuerySchema>;
export type HistoryQueryInput = z.input<typeof historyQuerySchema>;

export const mediaQuerySchema = z.object({
  tab: mediaTabSchema,
  before: uuidSchema.optional(),
  limit: pageLimit(),
});
export type MediaQuery = z.infer<typeof mediaQuerySchema>;
export type MediaQueryInput = z.input<typeof mediaQuerySchema>;

export const markReadBodySchema = z.object({ messageId: uuidSchema });
export type MarkReadBody = z.infer<typeof markReadBodySchema>;

export const cursorQuerySchema = z.object({
  before: uuidSchema.optional(),
  limit: pageLimit(),
});
export type CursorQuery = z.infer<typeof cursorQuerySchema>;
export type CursorQueryInput = z.input<typeof cursorQuerySchema>;
