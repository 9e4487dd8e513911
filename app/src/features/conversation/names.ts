import type { DoriDetails, DoriSummary, Me } from "@vexo/shared";
import type { NameOf } from "@/lib/system-message";

export const DELETED_ACCOUNT = "Удалённый аккаунт";
const SOMEONE = "Участник";

/**
 * Display names by user id: the chat's members, then the signed-in user, then the peer of the
 * list's summary, each later source winning for the same id.
 */
export function nameOf(
  details: Pick<DoriDetails, "members"> | undefined,
  me: Pick<Me, "id" | "displayName"> | null,
  summary: Pick<DoriSummary, "peer"> | undefined,
): NameOf {
  const names = new Map<string, string>();
  for (const member of details?.members ?? []) names.set(member.user.id, member.user.displayName || DELETED_ACCOUNT);
  if (me) names.set(me.id, me.displayName);
  const peer = summary?.peer;
  if (peer) names.set(peer.id, peer.displayName || DELETED_ACCOUNT);
  return (userId) => (userId === null ? DELETED_ACCOUNT : (names.get(userId) ?? SOMEONE));
}
