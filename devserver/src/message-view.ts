import type { Message } from "@vexo/shared";
import { attachmentView } from "./attachments";
import type { MessageRecord, Store } from "./store";

/** The wire form of a stored message; a deleted one keeps only its frame. */
export function messageView(store: Store, message: MessageRecord): Message {
  const deleted = message.deletedAt !== null;
  const replied = message.replyToId === null ? undefined : store.messages.get(message.replyToId);
  return {
    id: message.id,
    doriId: message.doriId,
    senderId: message.senderId,
    clientMsgId: message.clientMsgId,
    kind: message.kind,
    body: deleted ? null : message.body,
    replyTo: replied
      ? {
          id: replied.id,
          senderId: replied.senderId,
          body: replied.deletedAt === null && replied.kind !== "encrypted" ? replied.body : null,
          kind: replied.kind,
          deleted: replied.deletedAt !== null,
        }
      : null,
    forwardedFrom: message.forwardedFrom,
    attachments: deleted ? [] : message.attachmentIds.flatMap((id) => {
      const record = store.attachments.get(id);
      return record ? [attachmentView(record)] : [];
    }),
    reactions: deleted ? [] : reactionList(message),
    envelopes: deleted ? [] : message.envelopes,
    editedAt: message.editedAt,
    deletedAt: message.deletedAt,
    createdAt: message.createdAt,
  };
}

export function reactionList(message: MessageRecord): { emoji: string; userIds: string[] }[] {
  return [...message.reactions].map(([emoji, userIds]) => ({ emoji, userIds: [...userIds] }));
}
