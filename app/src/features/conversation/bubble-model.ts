import type { Message } from "@vexo/shared";
import type { OutboxFile } from "@/db";

/** How far an own message got: still in the outbox, given up by it, or what the receipts say. */
export type DeliveryState = "pending" | "failed" | "sent" | "delivered" | "read";

export const QUICK_REACTIONS = ["👍", "❤️", "😂", "😮", "😢", "🔥"] as const;

export interface BubbleProps {
  /** Its body already opened when it is end-to-end encrypted. */
  message: Message;
  /** Drawn as the user's own: on the right, in the accent colours. */
  mine: boolean;
  meId: string;
  senderName?: string;
  showName: boolean;
  showAvatar: boolean;
  /** Keeps the avatar column, with or without an avatar in it. */
  avatarSlot: boolean;
  /** The last bubble of a group: its corner toward the sender is sharper. */
  tail: boolean;
  status?: DeliveryState;
  replyName?: string;
  canDelete: boolean;
  /** Who may edit; when not given, `mine` decides. */
  canEdit?: boolean;
  canReply?: boolean;
  reactionsEnabled?: boolean;
  /** The author in the time line of a channel post. */
  signature?: string | null;
  onReply(): void;
  onEdit(): void;
  onDelete(): void;
  onForward(): void;
  onReact(emoji: string, on: boolean): void;
  /** Given for outbox rows only. */
  onRetry?: () => void;
  onJump(messageId: string): void;
}

/** What the bubble asks of the device's encryption. */
export interface BubbleReader {
  /** False once opening the message was tried on this device and failed. */
  canRead(message: Message): boolean;
  fileSecret(attachmentId: string): OutboxFile | undefined;
}

export const DELETED_TEXT = "Сообщение удалено";
export const UNREADABLE_TEXT = "Не удалось расшифровать на этом устройстве";

export interface BubbleState {
  deleted: boolean;
  /** In the outbox still: sending, or given up. */
  pending: boolean;
  unreadable: boolean;
  /** A lone video note, drawn without a bubble around it. */
  bare: boolean;
  /** The text to draw, or null for none. */
  text: string | null;
}

export function bubbleState(message: Message, status: DeliveryState | undefined, reader: BubbleReader): BubbleState {
  const deleted = message.deletedAt !== null;
  const pending = status === "pending" || status === "failed";
  const unreadable =
    message.kind === "encrypted" && !deleted && !pending && message.body === null && !reader.canRead(message);
  const only = message.attachments.length === 1 ? message.attachments[0] : undefined;
  const bare =
    !deleted &&
    (message.body === null || message.body === "") &&
    message.replyTo === null &&
    message.forwardedFrom === null &&
    only !== undefined &&
    (reader.fileSecret(only.id)?.kind ?? only.kind) === "video_note";
  const text = deleted ? DELETED_TEXT : unreadable ? UNREADABLE_TEXT : message.body;
  return { deleted, pending, unreadable, bare, text };
}

export type MenuEntry = "reactions" | "reply" | "copy" | "forward" | "edit" | "delete";

/** The entries of a message's menu, in their order; the same list in both menus. */
export function menuEntries(props: BubbleProps, state: BubbleState): MenuEntry[] {
  const { message } = props;
  const entries: MenuEntry[] = [];
  if (props.reactionsEnabled ?? true) entries.push("reactions");
  if (props.canReply ?? true) entries.push("reply");
  if (message.kind === "text" && message.body !== null && message.body !== "") entries.push("copy");
  if (message.kind !== "encrypted") entries.push("forward");
  if ((props.canEdit ?? props.mine) && message.kind === "text" && !state.deleted) entries.push("edit");
  if (props.canDelete) entries.push("delete");
  return entries;
}

/** Whether the message offers a menu and hover actions at all. */
export const offersActions = (state: BubbleState) => !state.pending && !state.deleted;

/** Whether the user's own reaction with that emoji is on the message. */
export function reacted(message: Message, emoji: string, meId: string): boolean {
  return message.reactions.some((r) => r.emoji === emoji && r.userIds.includes(meId));
}
