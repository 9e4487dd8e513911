import type { Me, PublicUser, UpdateProfileBody } from "@vexo/shared";
import type { Deps } from "./deps";
import { conflict, HttpError, notFound } from "./errors";
import type { UserRecord } from "./store";

export interface NewUser {
  phone: string;
  displayName?: string;
  username?: string | null;
  bio?: string | null;
}

const SEARCH_LIMIT = 20;

/** User names and channel link names share one namespace, compared without letter case. */
export function nameTaken(deps: Deps, name: string, except: { userId?: string; chatId?: string } = {}): boolean {
  const wanted = name.toLowerCase();
  for (const user of deps.store.users.values()) {
    if (user.id !== except.userId && !user.deleted && user.username?.toLowerCase() === wanted) return true;
  }
  for (const chat of deps.store.chats.values()) {
    if (chat.id !== except.chatId && chat.username?.toLowerCase() === wanted) return true;
  }
  return false;
}

export function createUser(deps: Deps, input: NewUser): UserRecord {
  if (deps.store.userIdByPhone.has(input.phone)) throw conflict(`${input.phone} already has an account`);
  if (input.username && nameTaken(deps, input.username)) throw usernameTaken();
  const user: UserRecord = {
    id: deps.ids.next(),
    phone: input.phone,
    username: input.username ?? null,
    displayName: input.displayName ?? "",
    avatarUrl: null,
    bio: input.bio ?? null,
    hideLastSeen: false,
    createdAt: deps.clock.iso(),
    lastSeenAt: null,
    deleted: false,
    twoFactor: null,
    twoFactorPending: null,
    email: null,
    emailVerified: false,
    googleSubject: null,
  };
  deps.store.users.set(user.id, user);
  deps.store.userIdByPhone.set(user.phone, user.id);
  return user;
}

export function requireUser(deps: Deps, id: string): UserRecord {
  const user = deps.store.users.get(id);
  if (!user || user.deleted) throw notFound("no such user");
  return user;
}

export function usernameTaken() {
  return new HttpError(409, "username_taken", "this user name is taken");
}

export function publicUser(deps: Deps, user: UserRecord): PublicUser {
  return {
    id: user.id,
    username: user.username,
    displayName: user.displayName,
    avatarUrl: user.avatarUrl,
    bio: user.bio,
    lastSeenAt: user.hideLastSeen ? null : user.lastSeenAt,
    deleted: user.deleted,
  };
}

export function meView(user: UserRecord): Me {
  return {
    id: user.id,
    phone: user.phone,
    username: user.username,
    displayName: user.displayName,
    avatarUrl: user.avatarUrl,
    bio: user.bio,
    email: user.email,
    emailVerified: user.emailVerified,
    linkedProviders: user.googleSubject === null ? [] : ["google"],
    twoFactorEnabled: user.twoFactor !== null,
    hideLastSeen: user.hideLastSeen,
    createdAt: user.createdAt,
  };
}

/** The page goes to its profile step while either is missing. */
export function needsOnboarding(user: UserRecord): boolean {
  return !user.username || user.displayName === "";
}

export function updateProfile(deps: Deps, user: UserRecord, body: UpdateProfileBody): UserRecord {
  if (body.username !== undefined && nameTaken(deps, body.username, { userId: user.id })) {
    throw usernameTaken();
  }
  if (body.username !== undefined) user.username = body.username;
  if (body.displayName !== undefined) user.displayName = body.displayName;
  if (body.bio !== undefined) user.bio = body.bio === "" ? null : body.bio;
  if (body.avatarUrl !== undefined) user.avatarUrl = body.avatarUrl;
  if (body.hideLastSeen !== undefined) user.hideLastSeen = body.hideLastSeen;
  return user;
}

/** By display name or user name (a leading `@` allowed), or by the exact number. */
export function searchUsers(deps: Deps, viewerId: string, q: string): UserRecord[] {
  const text = q.toLowerCase();
  const name = text.startsWith("@") ? text.slice(1) : text;
  const found: UserRecord[] = [];
  for (const user of deps.store.users.values()) {
    if (user.deleted || user.id === viewerId) continue;
    const hit =
      user.phone === q.replace(/[\s()-]/g, "") ||
      (name !== "" && user.username?.toLowerCase().includes(name)) ||
      user.displayName.toLowerCase().includes(text);
    if (hit) found.push(user);
    if (found.length === SEARCH_LIMIT) break;
  }
  return found;
}
