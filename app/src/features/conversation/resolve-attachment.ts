import type { Attachment, AttachmentKind } from "@vexo/shared";
import type { OutboxFile } from "@/db";

/** An attachment with what its message's payload says of it: the secret's values win. */
export interface ResolvedAttachment {
  record: Attachment;
  /** The file secret of an encrypted attachment, when this device knows it. */
  secret: OutboxFile | undefined;
  name: string;
  mime: string;
  size: number;
  width: number | null;
  height: number | null;
  kind: AttachmentKind;
  durationMs: number | null;
  waveform: string | null;
  /** Not encrypted, or encrypted with a known key. */
  readable: boolean;
}

export function resolveAttachment(record: Attachment, fileSecret: (id: string) => OutboxFile | undefined): ResolvedAttachment {
  const secret = record.encrypted ? fileSecret(record.id) : undefined;
  return {
    record,
    secret,
    name: secret?.name ?? record.fileName,
    mime: secret?.mime ?? record.mime,
    size: secret?.size ?? record.size,
    width: secret?.width ?? record.width,
    height: secret?.height ?? record.height,
    kind: secret?.kind ?? record.kind,
    durationMs: secret?.durationMs ?? record.durationMs,
    waveform: secret?.waveform ?? record.waveform,
    readable: !record.encrypted || (secret?.key !== undefined && secret.nonce !== undefined),
  };
}

export interface SortedAttachments {
  notes: ResolvedAttachment[];
  videos: ResolvedAttachment[];
  images: ResolvedAttachment[];
  files: ResolvedAttachment[];
}

const isNote = (a: ResolvedAttachment) => a.kind === "voice" || a.kind === "video_note";

/** Notes, videos, images, then everything else; what cannot be opened here is a file. */
export function sortAttachments(attachments: readonly ResolvedAttachment[]): SortedAttachments {
  const sorted: SortedAttachments = { notes: [], videos: [], images: [], files: [] };
  for (const a of attachments) {
    if (!a.readable) sorted.files.push(a);
    else if (isNote(a)) sorted.notes.push(a);
    else if (a.kind === "video" || a.mime.startsWith("video/")) sorted.videos.push(a);
    else if (a.mime.startsWith("image/")) sorted.images.push(a);
    else sorted.files.push(a);
  }
  return sorted;
}

/** A single picture's width / height, kept between 0.6 and 2; 4:3 when its size is unknown. */
export function singleImageAspect(width: number | null, height: number | null): number {
  if (!width || !height || width <= 0 || height <= 0) return 4 / 3;
  return Math.min(2, Math.max(0.6, width / height));
}
