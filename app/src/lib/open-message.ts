import type { Message } from "@vexo/shared";

export interface MessageOpener {
  open(message: Message): Promise<Message>;
}

/**
 * The message as `E2ee` opens it, or without a body when opening fails (the chat's device keys
 * could not be fetched, say after leaving it). One unreadable message must not take its whole
 * chat list or history page down with it; nothing is remembered of the failure, so the next
 * fetch tries again.
 */
export function openOrBlank(e2ee: MessageOpener, message: Message): Promise<Message> {
  return e2ee.open(message).catch(() => ({ ...message, body: null }));
}

/** Each message opened on its own, in order. */
export function openEach(e2ee: MessageOpener, messages: readonly Message[]): Promise<Message[]> {
  return Promise.all(messages.map((message) => openOrBlank(e2ee, message)));
}
