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

/** The plaintext of an end-to-end encrypted message this device opened or sent. */
export interface DecryptedMessage {
  id: string;
  doriId: string;
  body: string;
  files: OutboxFile[];
  createdAt: string;
}
