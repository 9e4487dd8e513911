import type { Message, ReplyPreview } from "@vexo/shared";
import type { MouseEvent, ReactNode } from "react";
import { formatTime } from "@/lib/format";
import { linkify, parseDoriLink } from "@/lib/links";
import { useUi } from "@/stores/ui";
import { cn } from "@/ui/cn";
import { DELETED_TEXT, type DeliveryState } from "./bubble-model";
import { useBubbleEnv } from "./bubble-env";

const STATUS: Record<DeliveryState, { label: string; className?: string }> = {
  pending: { label: "отправляется" },
  failed: { label: "не отправлено" },
  sent: { label: "отправлено" },
  delivered: { label: "доставлено" },
  read: { label: "прочитано", className: "drop-shadow-[0_0_3px_rgb(255_255_255/0.8)]" },
};

/** The state's picture comes from the style sheet by `data-status` (styles/status-icons.css). */
export function StatusIcon({ status }: { status: DeliveryState }) {
  const { label, className } = STATUS[status];
  return <span role="img" aria-label={label} data-status={status} className={cn("status-icon inline-flex", className)} />;
}

export function ReplyQuote({ reply, name, mine, onJump }: { reply: ReplyPreview; name?: string; mine: boolean; onJump(id: string): void }) {
  const text = reply.deleted ? DELETED_TEXT : (reply.body ?? "Вложение");
  return (
    <button
      type="button"
      onClick={() => onJump(reply.id)}
      className={cn(
        "mb-1.5 flex w-full min-w-0 flex-col rounded-lg border-l-[3px] px-2.5 py-1 text-left text-[13px]",
        mine ? "border-white/80 bg-white/15" : "border-accent bg-accent-soft",
      )}
    >
      <span className={cn("truncate font-semibold", mine ? "text-white" : "text-accent")}>{name ?? "Сообщение"}</span>
      <span className={cn("truncate", mine ? "text-white/80" : "text-muted")}>{text}</span>
    </button>
  );
}

/** The text split into plain runs and links; every run a text node, never markup. */
export function MessageText({ text, plain, mine, room }: { text: string; plain: boolean; mine: boolean; room: ReactNode }) {
  const { openUrl } = useBubbleEnv();
  // The view store is read at the click, not watched: thousands of drawn texts would otherwise
  // each be told of every change of it.
  const follow = (event: MouseEvent<HTMLAnchorElement>, url: string) => {
    event.preventDefault();
    const chat = parseDoriLink(url);
    if (chat) useUi.getState().openPreview(chat);
    else openUrl(url);
  };
  return (
    <div
      data-selectable=""
      className={cn("break-words whitespace-pre-wrap [overflow-wrap:anywhere]", plain && "italic")}
      style={{ fontSize: "var(--message-font)" }}
    >
      <span data-text="">
        {plain
          ? text
          : linkify(text).map((part, i) =>
              part.type === "link" ? (
                <a
                  key={i}
                  href={part.value}
                  rel="noreferrer noopener"
                  onClick={(event) => follow(event, part.value)}
                  className={cn("underline underline-offset-2", mine ? "text-white" : "text-accent")}
                >
                  {part.value}
                </a>
              ) : (
                part.value
              ),
            )}
      </span>
      {/* Keeps the last line clear of the time drawn over the bubble's corner: an unseen copy of
          it, never less than 74 px, so a signature or an edit mark gets its room too. */}
      <span aria-hidden="true" className="invisible ml-1 inline-flex min-w-[74px] text-[11px] leading-none select-none">
        {room}
      </span>
    </div>
  );
}

export function ReactionChips({ message, meId, mine, onReact }: { message: Message; meId: string; mine: boolean; onReact(emoji: string, on: boolean): void }) {
  return (
    <div className="mt-1 mb-0.5 flex flex-wrap gap-1">
      {message.reactions.map((reaction) => {
        const pressed = reaction.userIds.includes(meId);
        const count = reaction.userIds.length;
        return (
          <button
            key={reaction.emoji}
            type="button"
            aria-pressed={pressed}
            aria-label={`${reaction.emoji} ${count}`}
            onClick={() => onReact(reaction.emoji, !pressed)}
            className={cn(
              "inline-flex h-7 items-center gap-1 rounded-full px-2 text-[13px] font-semibold tabular-nums transition-colors",
              mine
                ? pressed
                  ? "bg-white text-accent"
                  : "bg-white/20 text-white"
                : pressed
                  ? "bg-accent-gradient text-white"
                  : "bg-surface text-fg",
            )}
          >
            <span aria-hidden="true">{reaction.emoji}</span>
            <span aria-hidden="true">{count}</span>
          </button>
        );
      })}
    </div>
  );
}

export interface TimeLineProps {
  message: Message;
  deleted: boolean;
  signature?: string | null | undefined;
  status?: DeliveryState | undefined;
  mine: boolean;
  bare: boolean;
}

export type TimeLinePartsProps = Omit<TimeLineProps, "mine" | "bare"> & {
  /** The unseen copy that keeps room for the line: the state icon's box without the icon. */
  room?: boolean;
};

/** The signature, the edit mark, the time and the delivery state, in one line. */
export function TimeLineParts({ message, deleted, signature, status, room = false }: TimeLinePartsProps) {
  return (
    <span className="flex items-center gap-1 whitespace-nowrap">
      {signature && !deleted ? <span className="max-w-[140px] truncate">{signature} ·</span> : null}
      {message.editedAt !== null && !deleted ? <span>изм.</span> : null}
      <time dateTime={message.createdAt}>{formatTime(message.createdAt)}</time>
      {status === undefined ? null : room ? <span className="inline-flex size-3.5" /> : <StatusIcon status={status} />}
    </span>
  );
}

export function TimeLine({ mine, bare, ...parts }: TimeLineProps) {
  return (
    <div
      className={cn(
        "pointer-events-none absolute right-2.5 bottom-1.5 text-[11px] leading-none select-none",
        bare ? "rounded-full bg-black/55 px-2 py-1 text-white" : mine ? "text-white/75" : "text-subtle",
      )}
    >
      <TimeLineParts {...parts} />
    </div>
  );
}
