import type {
  EditMessageBody,
  Envelope,
  ForwardBody,
  HistoryQuery,
  HistoryResponse,
  ReactionSummary,
  SearchQuery,
  SearchResponse,
  SendMessageBody,
} from "@vexo/shared";
import { checkAttachable } from "./attachments";
import { isManager, summaryView } from "./chat-views";
import { announceMessage, chatsOf, requireMembership } from "./chats";
import type { Deps } from "./deps";
import { conflict, forbidden, notFound, validationFailed } from "./errors";
import { keysOfChat } from "./keys";
import { storeMessage } from "./message-store";
import { messageView, reactionList } from "./message-view";
import type { ChatRecord, MemberRecord, MessageRecord } from "./store";

// Outside channels a user edits and deletes their own messages, and group owners and admins
// delete any message; in a channel only owners and admins post, edit and delete.

function canPost(chat: ChatRecord, member: MemberRecord): boolean {
  return chat.type !== "channel" || isManager(member);
}

function canEdit(chat: ChatRecord, member: MemberRecord, message: MessageRecord): boolean {
  if (message.kind === "system") return false;
  return chat.type === "channel" ? isManager(member) : message.senderId === member.userId;
}

function canDelete(chat: ChatRecord, member: MemberRecord, message: MessageRecord): boolean {
  if (chat.type === "direct") return message.senderId === member.userId && message.kind !== "system";
  if (isManager(member)) return true;
  return chat.type === "group" && message.senderId === member.userId && message.kind !== "system";
}

/** A message the user may see: it exists, is not deleted, and its chat is theirs. */
function requireVisible(deps: Deps, userId: string, messageId: string) {
  const message = deps.store.messages.get(messageId);
  if (!message || message.deletedAt !== null) throw notFound("no such message");
  const { chat, member } = requireMembership(deps, message.doriId, userId);
  return { message, chat, member };
}

/**
 * The sealed copies must come from one of the sender's own registered keys and go to keys of
 * the chat's members; anything else could not be opened, or would speak for another device.
 */
function checkEnvelopes(deps: Deps, chat: ChatRecord, senderId: string, envelopes: readonly Envelope[]): void {
  const keys = keysOfChat(deps, chat);
  const own = new Set(keys.filter((k) => k.userId === senderId).map((k) => k.id));
  const members = new Set(keys.map((k) => k.id));
  const issues = envelopes.flatMap((envelope, i) => [
    ...(own.has(envelope.senderDeviceId) ? [] : [{ path: ["envelopes", i, "senderDeviceId"], message: "not_own_device_key" }]),
    ...(members.has(envelope.recipientDeviceId) ? [] : [{ path: ["envelopes", i, "recipientDeviceId"], message: "not_a_member_device_key" }]),
  ]);
  if (issues.length > 0) throw validationFailed("envelopes name device keys outside this chat", issues);
}

function checkContent(
  deps: Deps,
  chat: ChatRecord,
  senderId: string,
  content: { body?: string | undefined; envelopes?: Envelope[] | undefined },
  hasFiles = false,
): void {
  const hasText = content.body !== undefined && content.body.trim() !== "";
  const envelopes = content.envelopes ?? [];
  if (chat.isE2ee) {
    // The server of an encrypted chat must never be handed the text itself.
    if (content.body !== undefined) throw validationFailed("an end-to-end encrypted chat takes envelopes, not text");
    if (envelopes.length === 0) throw validationFailed("empty_message");
    checkEnvelopes(deps, chat, senderId, envelopes);
  } else {
    if (envelopes.length > 0) throw validationFailed("this chat is not end-to-end encrypted");
    if (!hasText && !hasFiles) throw validationFailed("empty_message");
  }
}

export interface SendResult {
  message: MessageRecord;
  /** False when the client id was seen before and the stored message is answered again. */
  fresh: boolean;
}

export function sendMessage(deps: Deps, senderId: string, doriId: string, body: SendMessageBody): SendResult {
  const { chat, member } = requireMembership(deps, doriId, senderId);
  const seen = deps.store.messageByClientId.get(`${senderId}:${body.clientMsgId}`);
  if (seen !== undefined) {
    const message = deps.store.messages.get(seen)!;
    if (message.doriId !== chat.id) throw conflict("this clientMsgId was used for a message in another chat");
    return { message, fresh: false };
  }
  if (!canPost(chat, member)) throw forbidden("only owners and admins post in a channel");
  checkAttachable(deps, chat, senderId, body.attachmentIds);
  if (body.replyToId !== undefined && deps.store.messages.get(body.replyToId)?.doriId !== chat.id) {
    throw validationFailed("the replied message is not in this chat", [{ path: ["replyToId"], message: "not_in_chat" }]);
  }
  checkContent(deps, chat, senderId, body, body.attachmentIds.length > 0);
  const envelopes = body.envelopes ?? [];
  const message = storeMessage(deps, chat, {
    senderId,
    clientMsgId: body.clientMsgId,
    kind: envelopes.length > 0 ? "encrypted" : "text",
    body: envelopes.length > 0 ? null : (body.body ?? null),
    replyToId: body.replyToId ?? null,
    envelopes,
    attachmentIds: body.attachmentIds,
  });
  return { message, fresh: true };
}

/**
 * Backwards (no cursor, or `before`): newest first, the cursor being the oldest item. Forwards
 * (`after`): oldest first, the cursor being the newest item. Null when nothing more follows.
 */
export function history(deps: Deps, userId: string, doriId: string, query: HistoryQuery): HistoryResponse {
  const { chat } = requireMembership(deps, doriId, userId);
  if (query.before !== undefined && query.after !== undefined) {
    throw validationFailed("before and after cannot be combined");
  }
  const all = chat.messages;
  let items: MessageRecord[];
  let more: boolean;
  if (query.after !== undefined) {
    const after = query.after;
    const newer = all.filter((m) => m.id > after);
    items = newer.slice(0, query.limit);
    more = newer.length > items.length;
  } else {
    const before = query.before;
    const older = before === undefined ? all : all.filter((m) => m.id < before);
    items = older.slice(-query.limit).reverse();
    more = older.length > items.length;
  }
  return {
    items: items.map((m) => messageView(deps.store, m)),
    nextCursor: more ? items.at(-1)!.id : null,
  };
}

export function editMessage(deps: Deps, userId: string, messageId: string, body: EditMessageBody): MessageRecord {
  const { message, chat, member } = requireVisible(deps, userId, messageId);
  if (!canEdit(chat, member, message)) throw forbidden("not allowed to edit this message");
  if ((body.body === undefined) === (body.envelopes === undefined)) {
    throw validationFailed("an edit carries either body or envelopes");
  }
  checkContent(deps, chat, userId, body, message.attachmentIds.length > 0);
  if (body.envelopes !== undefined) message.envelopes = body.envelopes;
  else message.body = body.body ?? null;
  message.editedAt = deps.clock.iso();
  deps.events.toUsers(chat.members.keys(), { type: "message.updated", message: messageView(deps.store, message) });
  return message;
}

export function deleteMessage(deps: Deps, userId: string, messageId: string): void {
  const { message, chat, member } = requireVisible(deps, userId, messageId);
  if (!canDelete(chat, member, message)) throw forbidden("not allowed to delete this message");
  message.deletedAt = deps.clock.iso();
  message.body = null;
  message.envelopes = [];
  message.reactions.clear();
  deps.events.toUsers(chat.members.keys(), { type: "message.deleted", doriId: chat.id, messageId });
}

export function setReaction(deps: Deps, userId: string, messageId: string, emoji: string, on: boolean): ReactionSummary[] {
  const { message, chat } = requireVisible(deps, userId, messageId);
  if (!chat.reactionsEnabled) throw forbidden("reactions are off in this chat");
  const users = message.reactions.get(emoji) ?? [];
  const has = users.includes(userId);
  if (on !== has) {
    const next = on ? [...users, userId] : users.filter((id) => id !== userId);
    if (next.length > 0) message.reactions.set(emoji, next);
    else message.reactions.delete(emoji);
    const reactions = reactionList(message);
    deps.events.toUsers(chat.members.keys(), { type: "reaction.updated", doriId: chat.id, messageId, reactions });
  }
  return reactionList(message);
}

/** Copies of plain messages into chats the user may post in; each copy is a new message there. */
export function forwardMessages(deps: Deps, userId: string, body: ForwardBody): MessageRecord[] {
  const sources = body.messageIds.map((id) => requireVisible(deps, userId, id).message);
  for (const source of sources) {
    if (source.kind !== "text") throw validationFailed("only plain text messages can be forwarded");
  }
  const targets = [...new Set(body.toDoriIds)].map((id) => requireMembership(deps, id, userId));
  for (const { chat, member } of targets) {
    if (!canPost(chat, member)) throw forbidden("only owners and admins post in a channel");
    if (chat.isE2ee) throw validationFailed("messages cannot be forwarded into an end-to-end encrypted chat");
  }
  const copies: MessageRecord[] = [];
  for (const { chat } of targets) {
    for (const source of sources) {
      const copy = storeMessage(deps, chat, {
        senderId: userId,
        kind: source.kind,
        body: source.body,
        forwardedFrom: source.forwardedFrom ?? { messageId: source.id, senderId: source.senderId },
        attachmentIds: source.attachmentIds,
      });
      announceMessage(deps, chat, copy);
      copies.push(copy);
    }
  }
  return copies;
}

/** Plain texts only: the server cannot read encrypted ones. Newest first. */
export function searchMessages(deps: Deps, userId: string, query: SearchQuery): SearchResponse {
  const chats = query.doriId !== undefined ? [requireMembership(deps, query.doriId, userId).chat] : chatsOf(deps, userId);
  const needle = query.q.toLowerCase();
  const hits: { message: MessageRecord; chat: ChatRecord }[] = [];
  for (const chat of chats) {
    for (const message of chat.messages) {
      if (message.deletedAt === null && message.kind === "text" && message.body?.toLowerCase().includes(needle)) {
        hits.push({ message, chat });
      }
    }
  }
  hits.sort((a, b) => (a.message.id < b.message.id ? 1 : -1));
  return {
    messages: hits.slice(0, query.limit).map(({ message, chat }) => ({
      message: messageView(deps.store, message),
      doriTitle: summaryView(deps, chat, userId).title,
    })),
  };
}
