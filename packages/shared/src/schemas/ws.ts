import { z } from "zod";
import { errorCodeSchema } from "../errors";
import { appConfigSchema } from "./app";
import { callSchema } from "./calls";
import { timeSchema, uuidSchema } from "./common";
import { messageSchema, reactionSummarySchema, sendMessageBodySchema } from "./messages";

// Frames of the realtime connection: one JSON object per text message, chosen by `type`.
// A frame of an unknown type, or one whose members break its variant, is invalid as a whole.

const ACCESS_TOKEN_MIN_LENGTH = 10;
const ACCESS_TOKEN_MAX_LENGTH = 4096;

export const clientEventSchema = z.discriminatedUnion("type", [
  z.object({
    type: z.literal("auth"),
    accessToken: z.string().min(ACCESS_TOKEN_MIN_LENGTH).max(ACCESS_TOKEN_MAX_LENGTH),
  }),
  z.object({ type: z.literal("ping") }),
  z.object({ type: z.literal("message.send"), doriId: uuidSchema, message: sendMessageBodySchema }),
  z.object({ type: z.literal("typing"), doriId: uuidSchema }),
  z.object({ type: z.literal("read"), doriId: uuidSchema, messageId: uuidSchema }),
  z.object({ type: z.literal("delivered"), doriId: uuidSchema, messageId: uuidSchema }),
]);
export type ClientEvent = z.infer<typeof clientEventSchema>;
export type ClientEventInput = z.input<typeof clientEventSchema>;
export type ClientEventOf<T extends ClientEvent["type"]> = Extract<ClientEvent, { type: T }>;

export const serverEventSchema = z.discriminatedUnion("type", [
  z.object({ type: z.literal("auth.ok"), userId: uuidSchema, sessionId: uuidSchema }),
  z.object({ type: z.literal("pong") }),
  z.object({ type: z.literal("ack"), clientMsgId: uuidSchema, message: messageSchema }),
  z.object({ type: z.literal("message.new"), message: messageSchema }),
  z.object({ type: z.literal("message.updated"), message: messageSchema }),
  z.object({ type: z.literal("message.deleted"), doriId: uuidSchema, messageId: uuidSchema }),
  z.object({
    type: z.literal("reaction.updated"),
    doriId: uuidSchema,
    messageId: uuidSchema,
    reactions: z.array(reactionSummarySchema),
  }),
  z.object({
    type: z.literal("receipt"),
    doriId: uuidSchema,
    userId: uuidSchema,
    lastDeliveredId: uuidSchema.nullable(),
    lastReadId: uuidSchema.nullable(),
  }),
  z.object({ type: z.literal("typing"), doriId: uuidSchema, userId: uuidSchema }),
  z.object({
    type: z.literal("presence"),
    userId: uuidSchema,
    online: z.boolean(),
    lastSeenAt: timeSchema.nullable(),
  }),
  z.object({ type: z.literal("dori.updated"), doriId: uuidSchema }),
  z.object({ type: z.literal("dori.removed"), doriId: uuidSchema }),
  z.object({ type: z.literal("session.revoked"), sessionId: uuidSchema }),
  z.object({ type: z.literal("call.ring"), call: callSchema }),
  z.object({ type: z.literal("call.updated"), call: callSchema }),
  z.object({
    type: z.literal("call.declined"),
    doriId: uuidSchema,
    callId: uuidSchema,
    userId: uuidSchema,
  }),
  z.object({ type: z.literal("call.ended"), doriId: uuidSchema, callId: uuidSchema }),
  z.object({ type: z.literal("app.config"), config: appConfigSchema }),
  z.object({
    type: z.literal("error"),
    code: errorCodeSchema,
    message: z.string(),
    /** The `clientMsgId` of the `message.send` this answers. */
    ref: z.string().optional(),
  }),
]);
export type ServerEvent = z.infer<typeof serverEventSchema>;
export type ServerEventType = ServerEvent["type"];
export type ServerEventOf<T extends ServerEventType> = Extract<ServerEvent, { type: T }>;
