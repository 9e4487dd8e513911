import type { DoriSummary } from "@vexo/shared";

const instant = (time: string | null) => (time === null ? 0 : Date.parse(time));

/** Pinned chats first, newest pin first; then by last activity, newest first; ties keep order. */
export function sortChats(chats: readonly DoriSummary[]): DoriSummary[] {
  return [...chats].sort(
    (a, b) =>
      instant(b.pinnedAt) - instant(a.pinnedAt) ||
      instant(b.lastMessageAt ?? b.createdAt) - instant(a.lastMessageAt ?? a.createdAt),
  );
}
