import { attachmentKindSchema, integerSchema } from "@vexo/shared";
import { z } from "zod";
import { utf8 } from "./crypto";

/** An uploaded attachment as its sender knows it, secret included when it was sealed. */
export const outboxFileSchema = z.object({
  attachmentId: z.string(),
  name: z.string(),
  mime: z.string(),
  size: integerSchema.nonnegative(),
  width: integerSchema.optional(),
  height: integerSchema.optional(),
  key: z.string().optional(),
  nonce: z.string().optional(),
  kind: attachmentKindSchema.optional(),
  durationMs: integerSchema.optional(),
  waveform: z.string().optional(),
});
export type OutboxFile = z.infer<typeof outboxFileSchema>;

/** The plaintext of every envelope. Peers are untrusted: anything else is unreadable. */
export const e2eePayloadSchema = z.object({
  v: z.literal(1),
  text: z.string().optional(),
  files: z.array(outboxFileSchema).optional(),
});
export type E2eePayload = z.infer<typeof e2eePayloadSchema>;

export function encodePayload(payload: E2eePayload): Uint8Array {
  return utf8.encode(JSON.stringify(payload));
}

/** Null for bytes that are not UTF-8 JSON of a valid payload. */
export function decodePayload(bytes: Uint8Array): E2eePayload | null {
  try {
    const parsed = e2eePayloadSchema.safeParse(JSON.parse(utf8.decode(bytes)));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}
