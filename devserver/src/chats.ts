import {
  PINNED_CHATS_MAX,
  type CreateDoriBody,
  type DoriType,
  type MemberRole,
  type ServerEvent,
  type UpdateDoriBody,
  type UpdateMyDoriSettingsBody,
} from "@vexo/shared";
import { isManager } from "./chat-views";
import type { Deps } from "./deps";
import { forbidden, HttpError, notFound, validationFailed } from "./errors";
import { shortToken } from "./ids";
import { messageView } from "./message-view";
import { storeSystemMessage } from "./message-store";
import type { ChatRecord, MemberRecord, MessageRecord } from "./store";
import { nameTaken, requireUser, usernameTaken } from "./users";

export function newMember(deps: Deps, userId: string, role: MemberRole): MemberRecord {
  return {
    userId,
    role,
    joinedAt: deps.clock.iso(),
    pinnedAt: null,
    archivedAt: null,
    mutedUntil: null,
    markedUnread: false,
    lastReadId: null,
    lastDeliveredId: null,
  };
}

export function requireChat(deps: Deps, id: string): ChatRecord {
  const chat = deps.store.chats.get(id);
  if (!chat) throw notFound("no such chat");
  return chat;
}

/** Chats a user does not belong to are answered as if they did not exist. */
export function requireMembership(deps: Deps, chatId: string, userId: string) {
  const chat = requireChat(deps, chatId);
  const member = chat.members.get(userId);
  if (!member) throw notFound("no such chat");
  return { chat, member };
}

export function requireManager(member: MemberRecord, chat: ChatRecord): void {
  if (chat.type === "direct" || !isManager(member)) throw forbidden("only owners and admins manage this chat");
}

/** `dori.updated` to every member: their lists and details are fetched again. */
export function announceChange(deps: Deps, chat: ChatRecord, alsoTo: Iterable<string> = []): void {
  deps.events.toUsers([...chat.members.keys(), ...alsoTo], { type: "dori.updated", doriId: chat.id });
}

export function announceMessage(deps: Deps, chat: ChatRecord, message: MessageRecord): void {
  const event: ServerEvent = { type: "message.new", message: messageView(deps.store, message) };
  deps.events.toUsers(chat.members.keys(), event);
}

interface ChatShape {
  type: DoriType;
  title: string;
  description?: string | null;
  isE2ee: boolean;
  username?: string | null;
  isPublic?: boolean;
}

/** A chat with its owner (or, for a direct chat, its two members) and nothing posted yet. */
export function insertChat(deps: Deps, shape: ChatShape, members: [string, MemberRole][]): ChatRecord {
  const chat: ChatRecord = {
    id: deps.ids.next(),
    type: shape.type,
    title: shape.title,
    description: shape.description ?? null,
    avatarUrl: null,
    isE2ee: shape.isE2ee,
    username: shape.username ?? null,
    isPublic: shape.isPublic ?? false,
    signMessages: false,
    reactionsEnabled: true,
    inviteToken: shape.type === "direct" ? null : shortToken(),
    createdAt: deps.clock.iso(),
    members: new Map(),
    messages: [],
  };
  for (const [userId, role] of members) chat.members.set(userId, newMember(deps, userId, role));
  deps.store.chats.set(chat.id, chat);
  return chat;
}

export function findDirect(deps: Deps, a: string, b: string): ChatRecord | undefined {
  for (const chat of deps.store.chats.values()) {
    if (chat.type === "direct" && chat.members.has(a) && chat.members.has(b)) return chat;
  }
  return undefined;
}

function distinctOthers(deps: Deps, creatorId: string, ids: readonly string[]): string[] {
  const others = [...new Set(ids)].filter((id) => id !== creatorId);
  for (const id of others) requireUser(deps, id);
  return others;
}

/** Direct chats are end-to-end encrypted; groups and channels are not. */
export function createChat(deps: Deps, creatorId: string, body: CreateDoriBody): ChatRecord {
  if (body.type === "direct") {
    if (body.userId === creatorId) throw validationFailed("a direct chat needs another user");
    requireUser(deps, body.userId);
    const existing = findDirect(deps, creatorId, body.userId);
    if (existing) return existing;
    const chat = insertChat(deps, { type: "direct", title: "", isE2ee: true }, [
      [creatorId, "member"],
      [body.userId, "member"],
    ]);
    announceChange(deps, chat);
    return chat;
  }
  if (body.type === "group") {
    const others = distinctOthers(deps, creatorId, body.memberIds);
    const chat = insertChat(deps, { type: "group", title: body.title, isE2ee: false }, [
      [creatorId, "owner"],
      ...others.map((id): [string, MemberRole] => [id, "member"]),
    ]);
    announceMessage(deps, chat, storeSystemMessage(deps, chat, creatorId, { action: "group_created", title: body.title }));
    return chat;
  }
  if (!body.isPublic && body.username !== undefined) {
    throw validationFailed("a private channel has no link name", [{ path: ["username"], message: "private_channel_username" }]);
  }
  if (body.username !== undefined && nameTaken(deps, body.username)) throw usernameTaken();
  const chat = insertChat(
    deps,
    {
      type: "channel",
      title: body.title,
      description: body.description ?? null,
      isE2ee: false,
      username: body.isPublic ? (body.username ?? null) : null,
      isPublic: body.isPublic,
    },
    [[creatorId, "owner"]],
  );
  announceMessage(deps, chat, storeSystemMessage(deps, chat, null, { action: "channel_created", title: body.title }));
  return chat;
}

function activity(chat: ChatRecord): string {
  return chat.messages.at(-1)?.createdAt ?? chat.createdAt;
}

/** Pinned chats first, newest pin first; then by last activity, newest first. */
export function chatsOf(deps: Deps, userId: string): ChatRecord[] {
  const mine = [...deps.store.chats.values()].filter((chat) => chat.members.has(userId));
  const pin = (chat: ChatRecord) => chat.members.get(userId)!.pinnedAt;
  return mine.sort((a, b) => {
    const pa = pin(a);
    const pb = pin(b);
    if (pa !== null || pb !== null) {
      if (pa === null) return 1;
      if (pb === null) return -1;
      if (pa !== pb) return pa < pb ? 1 : -1;
    }
    const ta = activity(a);
    const tb = activity(b);
    return ta === tb ? 0 : ta < tb ? 1 : -1;
  });
}

export function updateMySettings(
  deps: Deps,
  userId: string,
  chat: ChatRecord,
  member: MemberRecord,
  body: UpdateMyDoriSettingsBody,
): void {
  const now = deps.clock.iso();
  if (body.pinned === true && member.pinnedAt === null) {
    const pinned = chatsOf(deps, userId).filter((c) => c.members.get(userId)!.pinnedAt !== null).length;
    if (pinned >= PINNED_CHATS_MAX) {
      throw new HttpError(400, "pin_limit", `at most ${PINNED_CHATS_MAX} chats can be pinned`);
    }
    member.pinnedAt = now;
  } else if (body.pinned === false) {
    member.pinnedAt = null;
  }
  if (body.archived !== undefined) member.archivedAt = body.archived ? (member.archivedAt ?? now) : null;
  if (body.mutedUntil !== undefined) member.mutedUntil = body.mutedUntil;
  if (body.markedUnread !== undefined) member.markedUnread = body.markedUnread;
  // The user's other devices show the same list.
  deps.events.toUsers([userId], { type: "dori.updated", doriId: chat.id });
}

const CHANNEL_ONLY = ["username", "isPublic", "signMessages"] as const;

export function updateChat(deps: Deps, actorId: string, chat: ChatRecord, member: MemberRecord, body: UpdateDoriBody): void {
  requireManager(member, chat);
  if (chat.type !== "channel") {
    const misplaced = CHANNEL_ONLY.filter((field) => body[field] !== undefined);
    if (misplaced.length > 0) {
      throw validationFailed(
        "only channels have a link name, visibility and signed posts",
        misplaced.map((field) => ({ path: [field], message: "channel_only" })),
      );
    }
  } else {
    const username = body.username === undefined ? chat.username : body.username;
    const isPublic = body.isPublic ?? (body.username === null ? false : body.username !== undefined ? true : chat.isPublic);
    if (isPublic && username === null) {
      throw validationFailed("a public channel needs a link name", [{ path: ["username"], message: "public_channel_needs_username" }]);
    }
    if (isPublic && username !== null && nameTaken(deps, username, { chatId: chat.id })) throw usernameTaken();
    // A private channel keeps no link name, so the name is free for others again.
    chat.isPublic = isPublic;
    chat.username = isPublic ? username : null;
    if (body.signMessages !== undefined) chat.signMessages = body.signMessages;
  }
  if (body.description !== undefined) chat.description = body.description === "" ? null : body.description;
  if (body.avatarUrl !== undefined) chat.avatarUrl = body.avatarUrl;
  if (body.reactionsEnabled !== undefined) chat.reactionsEnabled = body.reactionsEnabled;
  if (body.title !== undefined && body.title !== chat.title) {
    chat.title = body.title;
    if (chat.type === "group") {
      announceMessage(deps, chat, storeSystemMessage(deps, chat, actorId, { action: "title_changed", title: body.title }));
    }
  }
  announceChange(deps, chat);
}
