import type { Envelope, MessageKind } from "@vexo/shared";
import type { Deps } from "./deps";
import type { ChatRecord, MessageRecord } from "./store";

export interface NewMessage {
  senderId: string | null;
  clientMsgId?: string;
  kind: MessageKind;
  body: string | null;
  replyToId?: string | null;
  forwardedFrom?: MessageRecord["forwardedFrom"];
  envelopes?: Envelope[];
  attachmentIds?: string[];
}

/** Appends a message to its chat; ids only grow, so the chat's list stays sorted. */
export function storeMessage(deps: Deps, chat: ChatRecord, input: NewMessage): MessageRecord {
  const message: MessageRecord = {
    id: deps.ids.next(),
    doriId: chat.id,
    senderId: input.senderId,
    clientMsgId: input.clientMsgId ?? deps.ids.next(),
    kind: input.kind,
    body: input.body,
    replyToId: input.replyToId ?? null,
    forwardedFrom: input.forwardedFrom ?? null,
    envelopes: input.envelopes ?? [],
    attachmentIds: input.attachmentIds ?? [],
    reactions: new Map(),
    editedAt: null,
    deletedAt: null,
    createdAt: deps.clock.iso(),
  };
  chat.messages.push(message);
  deps.store.messages.set(message.id, message);
  for (const id of message.attachmentIds) deps.store.attachments.get(id)?.messageIds.push(message.id);
  if (input.senderId !== null && input.clientMsgId !== undefined) {
    deps.store.messageByClientId.set(`${input.senderId}:${input.clientMsgId}`, message.id);
  }
  return message;
}

/** A `system` message whose body is the JSON the page describes ("… создал(а) группу …"). */
export function storeSystemMessage(
  deps: Deps,
  chat: ChatRecord,
  actorId: string | null,
  payload: Record<string, unknown>,
): MessageRecord {
  return storeMessage(deps, chat, { senderId: actorId, kind: "system", body: JSON.stringify(payload) });
}
