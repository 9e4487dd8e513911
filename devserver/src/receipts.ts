import type { Receipt } from "@vexo/shared";
import type { Deps } from "./deps";
import { validationFailed } from "./errors";
import type { ChatRecord, MemberRecord } from "./store";

export function receiptView(member: MemberRecord): Receipt {
  return { userId: member.userId, lastDeliveredId: member.lastDeliveredId, lastReadId: member.lastReadId };
}

function requireMessageOf(deps: Deps, chat: ChatRecord, messageId: string): void {
  if (deps.store.messages.get(messageId)?.doriId !== chat.id) {
    throw validationFailed("the message is not in this chat");
  }
}

const later = (current: string | null, next: string) => (current !== null && current >= next ? current : next);

function announce(deps: Deps, chat: ChatRecord, member: MemberRecord): void {
  deps.events.toUsers(chat.members.keys(), { type: "receipt", doriId: chat.id, ...receiptView(member) });
}

/** Marks only move forward; a read message counts as delivered too. */
export function markRead(deps: Deps, chat: ChatRecord, member: MemberRecord, messageId: string): Receipt {
  requireMessageOf(deps, chat, messageId);
  const read = later(member.lastReadId, messageId);
  const delivered = later(member.lastDeliveredId, read);
  const changed = read !== member.lastReadId || delivered !== member.lastDeliveredId || member.markedUnread;
  member.lastReadId = read;
  member.lastDeliveredId = delivered;
  member.markedUnread = false;
  if (changed) announce(deps, chat, member);
  return receiptView(member);
}

export function markDelivered(deps: Deps, chat: ChatRecord, member: MemberRecord, messageId: string): Receipt {
  requireMessageOf(deps, chat, messageId);
  const delivered = later(member.lastDeliveredId, messageId);
  if (delivered !== member.lastDeliveredId) {
    member.lastDeliveredId = delivered;
    announce(deps, chat, member);
  }
  return receiptView(member);
}
