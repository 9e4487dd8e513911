import { ATTACHMENT_MAX_BYTES, MESSAGE_MAX_ATTACHMENTS } from "@vexo/shared";
import type { OutboxFile } from "@/db";
import { SEALED_FILE_OVERHEAD } from "@/e2ee";

/** Files one message may carry. */
export const MAX_FILES = MESSAGE_MAX_ATTACHMENTS;

/** A file being attached: uploading until it has a result or an error. */
export interface PendingFile {
  localId: string;
  file: File;
  /** An object URL of the file, for images only. */
  preview?: string;
  /** 0 to 1. */
  progress: number;
  result?: OutboxFile;
  error?: string;
}

export const isUploading = (file: PendingFile) => file.result === undefined && file.error === undefined;

/**
 * The largest plain file a chat accepts. A sealed file is longer than its plain bytes, and the
 * server's limit applies to what is uploaded, so an encrypted chat takes a little less.
 */
export function maxFileBytes(encrypted: boolean): number {
  return encrypted ? ATTACHMENT_MAX_BYTES - SEALED_FILE_OVERHEAD : ATTACHMENT_MAX_BYTES;
}

/**
 * Which of the offered files to attach, in their order: no more than the free places, and of
 * those none over the limit. An over-size file still takes its place.
 */
export function takeFiles(offered: readonly File[], attached: number, encrypted: boolean): { taken: File[]; oversize: File[] } {
  const limit = maxFileBytes(encrypted);
  const places = offered.slice(0, Math.max(0, MAX_FILES - attached));
  return { taken: places.filter((file) => file.size <= limit), oversize: places.filter((file) => file.size > limit) };
}

export const oversizeText = (file: File) => `«${file.name}» больше 100 МБ`;
