import {
  VIDEO_NOTE_MAX_MS,
  type Attachment,
  type AttachmentKind,
  type MediaUrlResponse,
  type PresignAttachmentBody,
  type PresignAvatarBody,
  type PresignResponse,
} from "@vexo/shared";
import type { Deps } from "./deps";
import { notFound, validationFailed } from "./errors";
import type { ObjectStore } from "./files/object-store";
import type { AttachmentRecord, ChatRecord, UserRecord } from "./store";

// Files never pass through the API: a presign hands out where the bytes go, the store takes
// them, and completing the upload makes the attachment usable in a message.

const AVATAR_PREFIX = "avatars/";

function kindOf(body: PresignAttachmentBody): AttachmentKind {
  if (body.kind !== undefined) return body.kind;
  if (body.mime.startsWith("image/")) return "image";
  if (body.mime.startsWith("video/")) return "video";
  return "file";
}

export function attachmentView(record: AttachmentRecord): Attachment {
  return {
    id: record.id,
    fileName: record.fileName,
    mime: record.mime,
    size: record.size,
    width: record.width,
    height: record.height,
    encrypted: record.encrypted,
    kind: record.kind,
    durationMs: record.durationMs,
    waveform: record.waveform,
  };
}

export function presignAttachment(deps: Deps, files: ObjectStore, userId: string, body: PresignAttachmentBody): PresignResponse {
  const kind = kindOf(body);
  if (kind === "video_note" && body.durationMs !== undefined && body.durationMs > VIDEO_NOTE_MAX_MS) {
    throw validationFailed(`video notes last at most ${VIDEO_NOTE_MAX_MS} ms`, [{ path: ["durationMs"], message: "too_long" }]);
  }
  const id = deps.ids.next();
  const record: AttachmentRecord = {
    id,
    ownerId: userId,
    objectKey: `attachments/${id}`,
    fileName: body.fileName,
    mime: body.mime,
    size: body.size,
    width: body.width ?? null,
    height: body.height ?? null,
    encrypted: body.encrypted,
    kind,
    durationMs: body.durationMs ?? null,
    waveform: body.waveform ?? null,
    completed: false,
    messageIds: [],
  };
  deps.store.attachments.set(id, record);
  return { id, ...files.presignPut(deps.publicUrl(), record.objectKey, record.mime, record.size) };
}

function ownAttachment(deps: Deps, userId: string, id: string): AttachmentRecord {
  const record = deps.store.attachments.get(id);
  if (!record || record.ownerId !== userId) throw notFound("no such attachment");
  return record;
}

export function completeAttachment(deps: Deps, files: ObjectStore, userId: string, id: string): AttachmentRecord {
  const record = ownAttachment(deps, userId, id);
  const stored = files.has(record.objectKey);
  if (!stored || stored.size !== record.size) throw validationFailed("the file has not been uploaded", [{ path: ["id"], message: "not_uploaded" }]);
  record.completed = true;
  return record;
}

/** The owner, or a member of a chat where a message that is not deleted carries the file. */
function mayRead(deps: Deps, userId: string, record: AttachmentRecord): boolean {
  if (record.ownerId === userId) return true;
  return record.messageIds.some((messageId) => {
    const message = deps.store.messages.get(messageId);
    return message !== undefined && message.deletedAt === null && (deps.store.chats.get(message.doriId)?.members.has(userId) ?? false);
  });
}

export function attachmentDownload(deps: Deps, files: ObjectStore, userId: string, id: string): MediaUrlResponse {
  const record = deps.store.attachments.get(id);
  if (!record || !record.completed || !mayRead(deps, userId, record)) throw notFound("no such attachment");
  return files.presignGet(deps.publicUrl(), record.objectKey);
}

/**
 * The attachments a new message names: the sender's own, completed, not yet sent, and sealed
 * exactly when the chat is end-to-end encrypted (a plain file there would hand the server the
 * contents; a sealed one elsewhere could never be opened, its key having no envelope to go in).
 */
export function checkAttachable(deps: Deps, chat: ChatRecord, senderId: string, ids: readonly string[]): void {
  if (new Set(ids).size !== ids.length) throw validationFailed("an attachment is named twice", [{ path: ["attachmentIds"], message: "duplicate" }]);
  ids.forEach((id, i) => {
    const record = ownAttachment(deps, senderId, id);
    const at = ["attachmentIds", i];
    if (!record.completed) throw validationFailed("the upload was not completed", [{ path: at, message: "not_completed" }]);
    if (record.messageIds.length > 0) throw validationFailed("the attachment was already sent", [{ path: at, message: "already_sent" }]);
    if (record.encrypted !== chat.isE2ee) {
      throw validationFailed(
        chat.isE2ee ? "an end-to-end encrypted chat takes sealed files only" : "this chat is not end-to-end encrypted",
        [{ path: at, message: "encryption_mismatch" }],
      );
    }
  });
}

export function presignAvatar(deps: Deps, files: ObjectStore, userId: string, body: PresignAvatarBody): PresignResponse {
  const key = `${AVATAR_PREFIX}${userId}/${deps.ids.next()}`;
  return { id: key, ...files.presignPut(deps.publicUrl(), key, body.mime, body.size) };
}

/** Points the account's avatar at an uploaded image of its own; the image becomes public. */
export function setAvatar(deps: Deps, files: ObjectStore, user: UserRecord, key: string): UserRecord {
  if (!key.startsWith(`${AVATAR_PREFIX}${user.id}/`) || !files.has(key)) {
    throw validationFailed("no uploaded avatar under this key", [{ path: ["key"], message: "not_uploaded" }]);
  }
  files.publish(key);
  user.avatarUrl = files.publicUrl(deps.publicUrl(), key);
  return user;
}

export function removeAvatar(user: UserRecord): UserRecord {
  user.avatarUrl = null;
  return user;
}
