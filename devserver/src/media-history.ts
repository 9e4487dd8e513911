import type { AttachmentKind, HistoryResponse, MediaQuery, MediaTab } from "@vexo/shared";
import { requireMembership } from "./chats";
import type { Deps } from "./deps";
import { messageView } from "./message-view";
import type { MessageRecord } from "./store";

const TAB_KINDS: Record<MediaTab, readonly AttachmentKind[]> = {
  media: ["image", "video"],
  file: ["file"],
  voice: ["voice"],
  video_note: ["video_note"],
};

function onTab(deps: Deps, message: MessageRecord, tab: MediaTab): boolean {
  if (message.deletedAt !== null) return false;
  const kinds = TAB_KINDS[tab];
  return message.attachmentIds.some((id) => {
    const kind = deps.store.attachments.get(id)?.kind;
    return kind !== undefined && kinds.includes(kind);
  });
}

/** A tab's messages newest first, `before` the cursor, the cursor being the oldest item answered. */
export function mediaHistory(deps: Deps, userId: string, doriId: string, query: MediaQuery): HistoryResponse {
  const { chat } = requireMembership(deps, doriId, userId);
  const items: MessageRecord[] = [];
  let more = false;
  for (let i = chat.messages.length - 1; i >= 0; i--) {
    const message = chat.messages[i]!;
    if (query.before !== undefined && message.id >= query.before) continue;
    if (!onTab(deps, message, query.tab)) continue;
    if (items.length === query.limit) {
      more = true;
      break;
    }
    items.push(message);
  }
  return { items: items.map((m) => messageView(deps.store, m)), nextCursor: more ? items.at(-1)!.id : null };
}
