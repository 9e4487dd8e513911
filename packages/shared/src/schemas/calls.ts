import { z } from "zod";
import { integerSchema, timeSchema, uuidSchema } from "./common";
import { callKindSchema } from "./enums";

export const callSchema = z.object({
  id: uuidSchema,
  doriId: uuidSchema,
  kind: callKindSchema,
  startedBy: uuidSchema,
  startedAt: timeSchema,
  /** Users connected on any of their devices. */
  participants: z.array(uuidSchema),
});
export type Call = z.infer<typeof callSchema>;

export const callJoinResponseSchema = z.object({
  call: callSchema,
  /** The media server's signalling address (wss). */
  url: z.string(),
  token: z.string(),
});
export type CallJoinResponse = z.infer<typeof callJoinResponseSchema>;

export const callsStateResponseSchema = z.object({
  enabled: z.boolean(),
  calls: z.array(callSchema),
});
export type CallsStateResponse = z.infer<typeof callsStateResponseSchema>;

/** The JSON body of the `system` message written when a call ends. */
export const callSystemPayloadSchema = z.object({
  action: z.literal("call"),
  kind: callKindSchema,
  durationSec: integerSchema.min(0),
  missed: z.boolean(),
});
export type CallSystemPayload = z.infer<typeof callSystemPayloadSchema>;

export const startCallBodySchema = z.object({ kind: callKindSchema.default("audio") });
export type StartCallBody = z.infer<typeof startCallBodySchema>;
export type StartCallBodyInput = z.input<typeof startCallBodySchema>;
