import type { DoriSummary } from "@vexo/shared";
import type { QueryClient } from "@tanstack/react-query";
import { patchDori } from "@/cache";
import { toast } from "@/ui/toast";
import { humanError } from "./api-error";
import { openOrBlank, type MessageOpener } from "./open-message";
import { services } from "./services";

/** Every mute writes this `mutedUntil`; there is no timed mute. */
export const MUTE_FOREVER = "2099-01-01T00:00:00.000Z";

/** The account's own settings of one chat: the body of `PATCH /v1/chats/{id}/me`. */
export interface MyDoriSettings {
  pinned?: boolean;
  archived?: boolean;
  mutedUntil?: string | null;
  markedUnread?: boolean;
}

/** A chat is muted while its `mutedUntil` lies in the future. */
export function isMuted(summary: Pick<DoriSummary, "mutedUntil">, now: number = Date.now()): boolean {
  return summary.mutedUntil !== null && Date.parse(summary.mutedUntil) > now;
}

export interface DoriActionDeps {
  queryClient: QueryClient;
  api: { chats: { updateMine(id: string, body: MyDoriSettings): Promise<DoriSummary | undefined> } };
  e2ee: MessageOpener;
  now?: () => number;
}

function withSettings(summary: DoriSummary, body: MyDoriSettings, now: string): DoriSummary {
  const next = { ...summary };
  // Pinning a pinned chat keeps its place among the pins.
  if (body.pinned !== undefined) next.pinnedAt = body.pinned ? (summary.pinnedAt ?? now) : null;
  if (body.archived !== undefined) next.archivedAt = body.archived ? now : null;
  if (body.mutedUntil !== undefined) next.mutedUntil = body.mutedUntil;
  if (body.markedUnread !== undefined) next.markedUnread = body.markedUnread;
  return next;
}

/**
 * Changes the account's settings of a chat: shown at once, then sent. A refusal puts the chat
 * back exactly as the caller passed it and shows why in a toast; the promise never rejects.
 */
export async function updateMyDori(
  summary: DoriSummary,
  body: MyDoriSettings,
  deps: DoriActionDeps = services(),
): Promise<void> {
  const { queryClient } = deps;
  const now = new Date(deps.now?.() ?? Date.now()).toISOString();
  patchDori(queryClient, summary.id, (chat) => withSettings(chat, body, now));
  try {
    const answer = await deps.api.chats.updateMine(summary.id, body);
    if (answer === undefined) return;
    // The cached list holds last messages opened; the server's answer carries it sealed.
    const lastMessage = answer.lastMessage && (await openOrBlank(deps.e2ee, answer.lastMessage));
    patchDori(queryClient, summary.id, () => ({ ...answer, lastMessage }));
  } catch (error) {
    patchDori(queryClient, summary.id, () => summary);
    toast(humanError(error), "error");
  }
}
