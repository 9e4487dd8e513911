import type { DoriSummary } from "@vexo/shared";
import { BellOff, Lock, Megaphone, Pin, Users } from "lucide-react";
import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { usePresence } from "@/hooks/data";
import { isMuted } from "@/lib/dori-actions";
import { formatDoriTime } from "@/lib/format";
import { useTyping } from "@/stores/realtime";
import { Avatar, CountBadge, cn } from "@/ui";
import { isUnread } from "./filter";
import { previewText } from "./preview-text";

export const DELETED_ACCOUNT = "Удалённый аккаунт";

export interface DoriListItemProps extends Omit<ComponentPropsWithoutRef<"button">, "children"> {
  chat: DoriSummary;
  active: boolean;
  meId: string | undefined;
  /** The current time, from the list's one clock. */
  now: number;
}

/** One chat of the list: who, what was said last and when, and what waits unread. */
export const DoriListItem = forwardRef<HTMLButtonElement, DoriListItemProps>(function DoriListItem(
  { chat, active, meId, now, className, ...rest },
  ref,
) {
  const presence = usePresence(chat.peer?.id);
  const typing = useTyping(chat.id, meId).length > 0;
  const muted = isMuted(chat, now);
  const unread = isUnread(chat);
  const title = chat.title || DELETED_ACCOUNT;
  const pinned = chat.pinnedAt !== null && chat.unreadCount === 0;
  const dot = chat.markedUnread && chat.unreadCount === 0;

  return (
    <button
      ref={ref}
      type="button"
      {...rest}
      aria-current={active || undefined}
      data-chat-id={chat.id}
      className={cn(
        "flex h-[68px] w-full items-center gap-3 rounded-control px-2.5 text-left outline-none",
        "focus-visible:ring-2 focus-visible:ring-[var(--ring)]",
        active ? "bg-accent-gradient text-white" : "text-fg hover:bg-surface-2",
        className,
      )}
    >
      <Avatar
        id={chat.peer?.id ?? chat.id}
        name={title}
        src={chat.avatarUrl}
        online={presence?.online === true}
        deleted={chat.peer?.deleted === true}
      />
      <span className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="flex items-center gap-1.5">
          {chat.type === "group" ? <Users size={14} aria-label="Группа" className="shrink-0 opacity-70" /> : null}
          {chat.type === "channel" ? <Megaphone size={14} aria-label="Канал" className="shrink-0 opacity-70" /> : null}
          {chat.isE2ee ? <Lock size={13} aria-label="Сквозное шифрование" className="shrink-0 opacity-70" /> : null}
          <span className="min-w-0 truncate font-semibold" data-part="title">
            {title}
          </span>
          {muted ? <BellOff size={13} aria-label="Без звука" className="shrink-0 opacity-60" /> : null}
          <span
            data-part="time"
            className={cn(
              "ml-auto shrink-0 text-xs tabular-nums",
              active ? "text-white/80" : unread ? "font-bold text-accent" : "text-muted",
            )}
          >
            {chat.lastMessageAt === null ? "" : formatDoriTime(chat.lastMessageAt, now)}
          </span>
        </span>
        <span className="flex items-center gap-1.5 text-sm">
          {typing ? (
            <span data-part="preview" className={cn("min-w-0 flex-1 truncate", active ? "text-white" : "text-accent")}>
              печатает…
            </span>
          ) : (
            <span data-part="preview" className={cn("min-w-0 flex-1 truncate", active ? "text-white/80" : "text-muted")}>
              {previewText(chat.lastMessage, meId)}
            </span>
          )}
          {pinned ? <Pin size={14} aria-label="Закреплён" data-part="pin" className="shrink-0 rotate-45 opacity-60" /> : null}
          {dot ? (
            <span
              role="img"
              aria-label="помечен как непрочитанный"
              data-part="marked"
              className={cn("size-2.5 shrink-0 rounded-full", muted ? "bg-surface-3" : "bg-accent-gradient")}
            />
          ) : (
            <CountBadge count={chat.unreadCount} muted={muted} className="shrink-0" />
          )}
        </span>
      </span>
    </button>
  );
});
