import type { DoriDetails, DoriMember, DoriPreview, DoriSummary, PublicUser } from "@vexo/shared";
import type { Deps } from "./deps";
import { messageView } from "./message-view";
import type { ChatRecord, MemberRecord } from "./store";
import { publicUser } from "./users";

const PREVIEW_POSTS = 10;

export function isManager(member: MemberRecord | undefined): boolean {
  return member?.role === "owner" || member?.role === "admin";
}

function peerOf(deps: Deps, chat: ChatRecord, viewerId: string): PublicUser | null {
  if (chat.type !== "direct") return null;
  for (const userId of chat.members.keys()) {
    if (userId === viewerId) continue;
    const user = deps.store.users.get(userId);
    if (user) return publicUser(deps, user);
  }
  return null;
}

/** Messages from others after the viewer's read mark. */
export function unreadCount(chat: ChatRecord, member: MemberRecord): number {
  let count = 0;
  for (let i = chat.messages.length - 1; i >= 0; i--) {
    const message = chat.messages[i]!;
    if (member.lastReadId !== null && message.id <= member.lastReadId) break;
    if (message.deletedAt === null && message.senderId !== member.userId) count += 1;
  }
  return count;
}

export function summaryView(deps: Deps, chat: ChatRecord, viewerId: string): DoriSummary {
  const member = chat.members.get(viewerId);
  if (!member) throw new Error(`summary of chat ${chat.id} for a non-member`);
  const peer = peerOf(deps, chat, viewerId);
  const last = chat.messages.at(-1);
  return {
    id: chat.id,
    type: chat.type,
    title: peer ? peer.displayName : chat.title,
    avatarUrl: peer ? peer.avatarUrl : chat.avatarUrl,
    isE2ee: chat.isE2ee,
    peer,
    memberCount: chat.members.size,
    role: member.role,
    pinnedAt: member.pinnedAt,
    archivedAt: member.archivedAt,
    mutedUntil: member.mutedUntil,
    markedUnread: member.markedUnread,
    username: chat.username,
    isPublic: chat.isPublic,
    lastMessage: last ? messageView(deps.store, last) : null,
    lastMessageAt: last ? last.createdAt : null,
    unreadCount: unreadCount(chat, member),
    lastReadId: member.lastReadId,
    createdAt: chat.createdAt,
  };
}

export function inviteLink(deps: Deps, chat: ChatRecord): string | null {
  return chat.inviteToken === null ? null : `${deps.publicUrl()}/join/${chat.inviteToken}`;
}

export function detailsView(deps: Deps, chat: ChatRecord, viewerId: string): DoriDetails {
  const viewer = chat.members.get(viewerId);
  // Subscribers of a channel see who runs it, not who else reads it.
  const everyone = chat.type !== "channel" || isManager(viewer);
  const members: DoriMember[] = [];
  for (const member of chat.members.values()) {
    if (!everyone && !isManager(member)) continue;
    const user = deps.store.users.get(member.userId);
    if (user) members.push({ user: publicUser(deps, user), role: member.role, joinedAt: member.joinedAt });
  }
  return {
    ...summaryView(deps, chat, viewerId),
    description: chat.description,
    members,
    inviteLink: isManager(viewer) ? inviteLink(deps, chat) : null,
    signMessages: chat.signMessages,
    reactionsEnabled: chat.reactionsEnabled,
  };
}

export function previewView(deps: Deps, chat: ChatRecord, viewerId: string): DoriPreview {
  const posts =
    chat.type === "channel" && chat.isPublic
      ? chat.messages.filter((m) => m.deletedAt === null).slice(-PREVIEW_POSTS)
      : [];
  return {
    id: chat.id,
    type: chat.type,
    title: chat.title,
    description: chat.description,
    avatarUrl: chat.avatarUrl,
    username: chat.username,
    isPublic: chat.isPublic,
    memberCount: chat.members.size,
    isMember: chat.members.has(viewerId),
    posts: posts.map((m) => messageView(deps.store, m)),
  };
}
