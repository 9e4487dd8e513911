import { endSession, liveSessions } from "../auth/sessions";
import type { Deps } from "../deps";
import { notFound } from "../errors";
import { removeMember } from "../members";
import type { UserRecord } from "../store";

// The account's recovery e-mail, its linked providers, and its deletion.

/** Keeps the address unconfirmed; the confirmation letter goes to the log. */
export function linkEmail(deps: Deps, user: UserRecord, email: string): void {
  user.email = email;
  user.emailVerified = false;
  deps.options.log(`[account] confirmation letter for ${user.id} sent to ${email}`);
}

/** Only Google leaves; the account's other ways in stay as they are. */
export function unlinkGoogle(user: UserRecord): void {
  if (user.googleSubject === null) throw notFound("google is not linked");
  user.googleSubject = null;
}

/**
 * Ends every session (their sockets are closed as revoked), revokes the device keys, takes the
 * account out of its groups and channels and removes its direct chats; the number and the
 * user name become free.
 */
export function deleteAccount(deps: Deps, user: UserRecord): void {
  for (const session of liveSessions(deps, user.id)) endSession(deps, session);
  for (const key of deps.store.deviceKeys.values()) if (key.userId === user.id) key.revoked = true;
  for (const chat of [...deps.store.chats.values()]) {
    const member = chat.members.get(user.id);
    if (!member) continue;
    if (chat.type === "direct") {
      const members = [...chat.members.keys()];
      for (const message of chat.messages) deps.store.messages.delete(message.id);
      deps.store.chats.delete(chat.id);
      deps.events.toUsers(members, { type: "dori.removed", doriId: chat.id });
    } else {
      removeMember(deps, member, chat, user.id);
    }
  }
  user.deleted = true;
  deps.store.userIdByPhone.delete(user.phone);
  user.googleSubject = null;
}
