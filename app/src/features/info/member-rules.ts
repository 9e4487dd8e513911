import type { DoriType, MemberRole } from "@vexo/shared";

/** The badge of a member's role; plain members have none. */
export function roleLabel(role: MemberRole): string | null {
  return role === "owner" ? "владелец" : role === "admin" ? "админ" : null;
}

/** Owners and admins manage a group or channel. */
export function canManage(role: MemberRole | undefined): boolean {
  return role === "owner" || role === "admin";
}

export type MemberAction = "toggleAdmin" | "transfer" | "remove";

/**
 * What the signed-in user may do to a member: nothing to themself or the owner; the owner
 * changes roles, hands over ownership and removes; an admin removes plain members only.
 */
export function memberActions(myRole: MemberRole, me: string, target: { userId: string; role: MemberRole }): MemberAction[] {
  if (target.userId === me || target.role === "owner") return [];
  if (myRole === "owner") return ["toggleAdmin", "transfer", "remove"];
  if (myRole === "admin" && target.role === "member") return ["remove"];
  return [];
}

export function memberHeading(type: DoriType, manages: boolean): string {
  if (type !== "channel") return "Участники";
  // Subscribers are shown only who runs the channel.
  return manages ? "Подписчики" : "Администраторы";
}
