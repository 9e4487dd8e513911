import type { DoriType, Presence, PublicUser } from "@vexo/shared";
import { formatLastSeen, plural } from "@/lib/format";

export interface StateLineInput {
  type: DoriType;
  /** Who else is typing, by name; a group names them, other chats only say that someone does. */
  typing: readonly string[];
  memberCount: number;
  isPublic: boolean;
  peer: Pick<PublicUser, "deleted" | "lastSeenAt"> | null;
  presence: Presence | undefined;
  now: number;
}

export interface StateLine {
  text: string | null;
  /** Drawn in the accent colour: someone types, or the peer is online. */
  accent: boolean;
}

/** The line under the chat's name in the header; the first rule that applies. */
export function stateLine({ type, typing, memberCount, isPublic, peer, presence, now }: StateLineInput): StateLine {
  if (typing.length > 0) {
    if (type !== "group") return { text: "печатает…", accent: true };
    return { text: `${typing.join(", ")} печата${typing.length > 1 ? "ют" : "ет"}…`, accent: true };
  }
  if (type === "group") {
    return { text: `${memberCount} ${plural(memberCount, "участник", "участника", "участников")}`, accent: false };
  }
  if (type === "channel") {
    const kind = isPublic ? "публичный канал" : "приватный канал";
    return { text: `${kind} · ${memberCount} ${plural(memberCount, "подписчик", "подписчика", "подписчиков")}`, accent: false };
  }
  if (peer?.deleted) return { text: "аккаунт удалён", accent: false };
  if (presence?.online) return { text: "в сети", accent: true };
  return { text: formatLastSeen(presence?.lastSeenAt ?? peer?.lastSeenAt ?? null, now), accent: false };
}
