import type { Envelope, SendMessageBodyInput } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { keys, type CachedChats } from "@/cache";
import type { OutboxItem } from "@/db";
import type { E2eePayload } from "@/e2ee";

export interface PrepareDeps {
  queryClient: QueryClient;
  api: { chats: { get(doriId: string): Promise<{ isE2ee: boolean } | undefined> } };
  e2ee: { seal(doriId: string, clientMsgId: string, meId: string, payload: E2eePayload): Promise<Envelope[]> };
  /** The signed-in account's id; null while there is none. */
  meId: () => string | null;
}

/** The payload an encrypted message carries: text and file secrets only when there are any. */
export function payloadOf(body: string, files: E2eePayload["files"] = []): E2eePayload {
  return {
    v: 1,
    ...(body !== "" ? { text: body } : {}),
    ...(files.length > 0 ? { files } : {}),
  };
}

/** Builds the outbox's body for one item; an encrypted chat is sealed anew on every attempt. */
export function createPrepare(deps: PrepareDeps) {
  const isE2ee = async (doriId: string): Promise<boolean> => {
    const cached = deps.queryClient.getQueryData<CachedChats>(keys.chats)?.chats.find((c) => c.id === doriId);
    if (cached) return cached.isE2ee;
    const details = await deps.api.chats.get(doriId);
    if (!details) throw new Error("empty chat answer");
    return details.isE2ee;
  };

  return async (item: OutboxItem): Promise<SendMessageBodyInput> => {
    const files = item.files ?? [];
    const base: SendMessageBodyInput = {
      clientMsgId: item.clientMsgId,
      attachmentIds: files.map((f) => f.attachmentId),
      ...(item.replyToId !== undefined ? { replyToId: item.replyToId } : {}),
    };
    if (!(await isE2ee(item.doriId))) return item.body !== "" ? { ...base, body: item.body } : base;
    const meId = deps.meId();
    // Sealing names the sender in every envelope; without an account there is no sender to name.
    if (meId === null) throw new Error("no account is signed in");
    const envelopes = await deps.e2ee.seal(item.doriId, item.clientMsgId, meId, payloadOf(item.body, files));
    return { ...base, envelopes };
  };
}
