import type { Message } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { applyIncomingToDori, upsertMessage } from "@/cache";
import type { OutboxItem } from "@/db";
import type { E2eePayload } from "@/e2ee";
import { payloadOf } from "./prepare-body";

export interface OnSentDeps {
  queryClient: QueryClient;
  e2ee: { remember(message: Message, payload: E2eePayload): void };
  meId: () => string | null;
}

/** Puts a message the server accepted into the caches, with its plaintext when it went sealed. */
export function createOnSent(deps: OnSentDeps) {
  return (stored: Message, item: OutboxItem): void => {
    let message = stored;
    if (stored.kind === "encrypted") {
      // The server holds only envelopes; this device keeps what it sealed, so its own history reads.
      deps.e2ee.remember(stored, payloadOf(item.body, item.files));
      message = { ...stored, body: item.body === "" ? null : item.body };
    }
    upsertMessage(deps.queryClient, message);
    const meId = deps.meId();
    if (meId !== null) applyIncomingToDori(deps.queryClient, message, { meId, countAsUnread: false });
  };
}
