import { messageSchema, otpRequestResponseSchema, reactionSummarySchema, uuidSchema } from "@vexo/shared";
import { z } from "zod";

// Answer shapes the endpoint table reads beside the protocol's own records.

/** Sent mark. */
export const ok = z.object({ sent: z.boolean() });

export const reactionsResponse = z.object({ reactions: z.array(reactionSummarySchema) });

export const forwardResponse = z.object({ items: z.array(messageSchema) });

/** Google start link: any text is accepted here; opening it is limited to web schemes. */
export const startResponse = z.object({ authUrl: z.string() });

export const usernameAvailable = z.object({ available: z.boolean() });

export const phoneChangeResponse = z.object({
  changeId: uuidSchema,
  step: z.enum(["confirm_old", "confirm_new"]),
  otp: otpRequestResponseSchema,
});
