import type { DoriDetails, DoriSummary } from "@vexo/shared";
import type { NameOf } from "@/lib/system-message";
import type { BubbleProps } from "./bubble-model";
import type { Row, RowFlags } from "./rows";

/** What every bubble of one chat is decided by. */
export interface RowContext {
  meId: string;
  channel: boolean;
  group: boolean;
  /** The user is the chat's owner or an admin. */
  admin: boolean;
  /** A channel's own name, which its posts carry. */
  channelTitle: string;
  signMessages: boolean;
  reactionsEnabled: boolean;
  nameOf: NameOf;
}

export function rowContext(
  summary: Pick<DoriSummary, "type" | "role" | "title"> | undefined,
  details: Pick<DoriDetails, "type" | "role" | "title" | "signMessages" | "reactionsEnabled"> | undefined,
  meId: string,
  nameOf: NameOf,
): RowContext {
  const type = summary?.type ?? details?.type;
  const role = details?.role ?? summary?.role;
  return {
    meId,
    channel: type === "channel",
    group: type === "group",
    admin: role === "owner" || role === "admin",
    channelTitle: summary?.title ?? details?.title ?? "",
    signMessages: details?.signMessages ?? false,
    reactionsEnabled: details?.reactionsEnabled ?? true,
    nameOf,
  };
}

export type BubbleData = Omit<BubbleProps, "onReply" | "onEdit" | "onDelete" | "onForward" | "onReact" | "onRetry" | "onJump">;

/** The bubble of a row as the chat's type, the user's role and the row's neighbours decide it. */
export function bubbleData(row: Row, flags: RowFlags, ctx: RowContext): BubbleData {
  const { message } = row;
  const { channel, group, admin } = ctx;
  const mine = message.senderId === ctx.meId && !channel;
  const data: BubbleData = {
    message,
    mine,
    meId: ctx.meId,
    senderName: channel ? ctx.channelTitle : ctx.nameOf(message.senderId),
    showName: (group || channel) && !flags.sameAsOlder,
    showAvatar: group && !mine && !flags.sameAsNewer,
    avatarSlot: group && !mine,
    tail: !flags.sameAsNewer,
    canDelete: channel ? admin : mine || (group && admin),
    reactionsEnabled: ctx.reactionsEnabled,
  };
  // Posts belong to the channel: no delivery state, not even for one still in the outbox, which
  // keeps the usual menu instead (its delete discards the outbox item).
  if (!channel && row.status !== undefined) data.status = row.status;
  if (message.replyTo !== null) data.replyName = ctx.nameOf(message.replyTo.senderId);
  if (channel) {
    data.canEdit = admin;
    data.canReply = admin;
    data.signature = ctx.signMessages ? ctx.nameOf(message.senderId) : null;
  }
  return data;
}
