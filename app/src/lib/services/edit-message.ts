import type { Envelope, Message } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { upsertMessage } from "@/cache";
import type { E2eePayload, OutboxFile } from "@/e2ee";
import { payloadOf } from "./prepare-body";

export interface EditDeps {
  queryClient: QueryClient;
  api: {
    messages: {
      edit(id: string, body: string): Promise<Message | undefined>;
      editEncrypted(id: string, envelopes: Envelope[]): Promise<Message | undefined>;
    };
  };
  e2ee: {
    seal(doriId: string, clientMsgId: string, meId: string, payload: E2eePayload): Promise<Envelope[]>;
    remember(message: Message, payload: E2eePayload): void;
    fileSecret(attachmentId: string): OutboxFile | undefined;
  };
  meId: () => string | null;
}

export function createEditMessage(deps: EditDeps) {
  return async (message: Message, text: string): Promise<Message> => {
    let answer: Message | undefined;
    if (message.kind === "encrypted") {
      const meId = deps.meId();
      if (meId === null) throw new Error("no account is signed in");
      // The file secrets go along so that the edited payload still opens the attachments.
      const files = message.attachments
        .map((a) => deps.e2ee.fileSecret(a.id))
        .filter((f): f is OutboxFile => f !== undefined);
      const payload = payloadOf(text, files);
      // The original clientMsgId keeps the envelopes' additional data the same as at the first send.
      const envelopes = await deps.e2ee.seal(message.doriId, message.clientMsgId, meId, payload);
      const edited = await deps.api.messages.editEncrypted(message.id, envelopes);
      if (edited) {
        deps.e2ee.remember(edited, payload);
        answer = { ...edited, body: text };
      }
    } else {
      answer = await deps.api.messages.edit(message.id, text);
    }
    if (!answer) throw new Error("empty edit answer");
    upsertMessage(deps.queryClient, answer);
    return answer;
  };
}
