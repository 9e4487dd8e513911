import type { AttachmentKind } from "@vexo/shared";

/** One uploaded attachment as its sender knows it, secrets included when it went up encrypted. */
export interface OutboxFile {
  attachmentId: string;
  name: string;
  mime: string;
  size: number;
  width?: number;
  height?: number;
  key?: string;
  nonce?: string;
  kind?: AttachmentKind;
  durationMs?: number;
  waveform?: string;
}

export type OutboxStatus = "pending" | "sending" | "failed";

/** A message queued for the server, keyed by the `clientMsgId` it is sent with on every attempt. */
export interface OutboxItem {
  clientMsgId: string;
  doriId: string;
  body: string;
  files?: OutboxFile[];
  replyToId?: string;
  createdAt: string;
  status: OutboxStatus;
  error?: string;
}

/** The plaintext of an end-to-end encrypted message this device opened or sent, as callers see it. */
export interface DecryptedMessage {
  id: string;
  doriId: string;
  body: string;
  files: OutboxFile[];
  createdAt: string;
}

/**
 * What the `decrypted` store holds for one such message: the keys it is indexed by in the clear,
 * and the body and file secrets sealed under the device's local key (unpadded base64url), so a
 * copy of the profile alone reveals no plaintext.
 */
export interface SealedDecryptedRow {
  id: string;
  doriId: string;
  createdAt: string;
  sealed: string;
  nonce: string;
}
