import { CHANNEL_MAX_MEMBERS, GROUP_MAX_MEMBERS, type MemberRole } from "@vexo/shared";
import { isManager } from "./chat-views";
import { announceChange, announceMessage, newMember, requireManager } from "./chats";
import type { Deps } from "./deps";
import { forbidden, HttpError, notFound, validationFailed } from "./errors";
import { shortToken } from "./ids";
import { storeSystemMessage } from "./message-store";
import type { ChatRecord, MemberRecord } from "./store";
import { requireUser } from "./users";

// Roles: owners and admins manage a group or channel; the owner alone promotes, demotes and
// hands over ownership; admins may remove plain members.

function capacity(chat: ChatRecord): number {
  return chat.type === "channel" ? CHANNEL_MAX_MEMBERS : GROUP_MAX_MEMBERS;
}

function refuseWhenFull(chat: ChatRecord, adding: number): void {
  if (chat.members.size + adding > capacity(chat)) {
    throw new HttpError(409, "group_full", `at most ${capacity(chat)} members`);
  }
}

export function addMembers(deps: Deps, actor: MemberRecord, chat: ChatRecord, userIds: readonly string[]): void {
  requireManager(actor, chat);
  const fresh = [...new Set(userIds)].filter((id) => !chat.members.has(id));
  for (const id of fresh) requireUser(deps, id);
  if (fresh.length === 0) return;
  refuseWhenFull(chat, fresh.length);
  for (const id of fresh) chat.members.set(id, newMember(deps, id, "member"));
  if (chat.type === "group") {
    announceMessage(deps, chat, storeSystemMessage(deps, chat, actor.userId, { action: "members_added", userIds: fresh }));
  }
  announceChange(deps, chat);
}

/** The member who takes over from a leaving owner: the longest-standing admin, else member. */
function successor(chat: ChatRecord, leaving: string): MemberRecord | undefined {
  const others = [...chat.members.values()].filter((m) => m.userId !== leaving);
  return others.find((m) => m.role === "admin") ?? (chat.type === "group" ? others[0] : undefined);
}

function dropChat(deps: Deps, chat: ChatRecord, formerMembers: string[]): void {
  for (const message of chat.messages) deps.store.messages.delete(message.id);
  deps.store.chats.delete(chat.id);
  deps.events.toUsers(formerMembers, { type: "dori.removed", doriId: chat.id });
}

/** Leaving (the target is the actor) or removing another member. */
export function removeMember(deps: Deps, actor: MemberRecord, chat: ChatRecord, targetId: string): void {
  if (chat.type === "direct") throw forbidden("a direct chat has no members to remove");
  const target = chat.members.get(targetId);
  if (!target) throw notFound("not a member of this chat");
  const leaving = targetId === actor.userId;
  if (!leaving) {
    const allowed =
      target.role !== "owner" && (actor.role === "owner" || (actor.role === "admin" && target.role === "member"));
    if (!allowed) throw forbidden("not allowed to remove this member");
  }
  if (leaving && target.role === "owner") {
    const heir = successor(chat, targetId);
    if (!heir) {
      // A channel nobody else runs goes away with its posts.
      dropChat(deps, chat, [...chat.members.keys()]);
      return;
    }
    heir.role = "owner";
  }
  chat.members.delete(targetId);
  deps.events.toUsers([targetId], { type: "dori.removed", doriId: chat.id });
  if (chat.type === "group") {
    const payload = leaving ? { action: "member_left", userId: targetId } : { action: "member_removed", userId: targetId };
    announceMessage(deps, chat, storeSystemMessage(deps, chat, leaving ? targetId : actor.userId, payload));
  }
  announceChange(deps, chat);
}

export function setRole(deps: Deps, actor: MemberRecord, chat: ChatRecord, targetId: string, role: MemberRole): void {
  if (chat.type === "direct") throw forbidden("a direct chat has no roles");
  if (actor.role !== "owner") throw forbidden("only the owner changes roles");
  const target = chat.members.get(targetId);
  if (!target) throw notFound("not a member of this chat");
  if (targetId === actor.userId) throw validationFailed("the owner hands over ownership to another member");
  if (role === "owner") actor.role = "admin";
  target.role = role;
  announceChange(deps, chat);
}

/** Joins as a plain member; a member already in is let through unchanged. */
function join(deps: Deps, chat: ChatRecord, userId: string): void {
  if (chat.members.has(userId)) return;
  refuseWhenFull(chat, 1);
  chat.members.set(userId, newMember(deps, userId, "member"));
  if (chat.type === "group") {
    announceMessage(deps, chat, storeSystemMessage(deps, chat, userId, { action: "member_joined", userId }));
  }
  announceChange(deps, chat);
}

export function joinPublic(deps: Deps, chat: ChatRecord, userId: string): void {
  if (chat.members.has(userId)) return;
  if (chat.type !== "channel" || !chat.isPublic) throw notFound("no such chat");
  join(deps, chat, userId);
}

export function chatByInvite(deps: Deps, token: string): ChatRecord {
  for (const chat of deps.store.chats.values()) {
    if (chat.inviteToken !== null && chat.inviteToken === token) return chat;
  }
  throw notFound("this invitation link does not work");
}

export function joinByInvite(deps: Deps, token: string, userId: string): ChatRecord {
  const chat = chatByInvite(deps, token);
  join(deps, chat, userId);
  return chat;
}

export function resetInvite(deps: Deps, actor: MemberRecord, chat: ChatRecord): void {
  requireManager(actor, chat);
  chat.inviteToken = shortToken();
  deps.events.toUsers(
    [...chat.members.values()].filter((m) => isManager(m)).map((m) => m.userId),
    { type: "dori.updated", doriId: chat.id },
  );
}

export function publicChannel(deps: Deps, username: string): ChatRecord {
  const wanted = username.toLowerCase();
  for (const chat of deps.store.chats.values()) {
    if (chat.type === "channel" && chat.isPublic && chat.username?.toLowerCase() === wanted) return chat;
  }
  throw notFound("no channel with this link name");
}

const CHANNEL_SEARCH_LIMIT = 20;

export function searchChannels(deps: Deps, q: string): ChatRecord[] {
  const text = q.toLowerCase().replace(/^@/, "");
  const found: ChatRecord[] = [];
  for (const chat of deps.store.chats.values()) {
    if (chat.type !== "channel" || !chat.isPublic) continue;
    if (chat.title.toLowerCase().includes(text) || chat.username?.toLowerCase().includes(text)) found.push(chat);
    if (found.length === CHANNEL_SEARCH_LIMIT) break;
  }
  return found;
}
