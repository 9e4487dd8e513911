import type { Message } from "@vexo/shared";
import { memo, useLayoutEffect, useMemo, useRef } from "react";
import { formatDayLabel } from "@/lib/format";
import { describeSystemMessage } from "@/lib/system-message";
import { playOnce } from "@/ui/play-once";
import { sameList } from "@/lib/same-list";
import type { RowItem } from "./chunks";
import { DayPill, MessageBubble, SystemPill } from "./MessageBubble";
import { bubbleData, type RowContext } from "./row-props";
import type { Row } from "./rows";

/** What a row can ask of its list; one object for the list's life. */
export interface ListActions {
  reply(message: Message): void;
  edit(message: Message): void;
  remove(row: Row): void;
  forward(message: Message): void;
  react(message: Message, emoji: string, on: boolean): void;
  retry(clientMsgId: string): void;
  jump(messageId: string): void;
  /** Whether the row is new to the list since it was first shown, so it rises into place. */
  arrives(row: Row): boolean;
}

/**
 * A row's box. The engine skips the style, layout and painting of a row out of sight
 * (`content-visibility`), so a change to the attributes of rows the reader does not see (a queue
 * of texts being acknowledged above the view) costs the page's thread next to nothing until they
 * come near; a box put into such a row still costs a layout of the history around it, which is
 * why a row changes its attributes only under live traffic (MessageBubble, StatusIcon). Such a
 * row is contained, and clips what it paints to its box: the box reaches as far as the bubble's
 * shadow (28 px of blur, 8 px down) and across the list's padding, with margins that give the
 * room back so nothing moves; the overlapping rooms pass the pointer through to the rows beneath.
 * The list clips the reach at its ends as its padding did before (MessageList).
 */
const ROW_BOX =
  "-mx-3 -my-9 flex flex-col px-3 py-9 pointer-events-none *:pointer-events-auto [contain-intrinsic-size:auto_64px] [content-visibility:auto] sm:-mx-5 sm:px-5";

const ARRIVAL: Keyframe[] = [
  { opacity: 0, transform: "translateY(12px) scale(0.96)" },
  { opacity: 1, transform: "none" },
];

interface RowViewProps {
  item: RowItem;
  ctx: RowContext;
  actions: ListActions;
  /** Local midnight of today, so that day labels follow the date. */
  today: number;
}

const RowView = memo(function RowView({ item, ctx, actions, today }: RowViewProps) {
  const { row, flags } = item;
  const { message } = row;
  const element = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const node = element.current;
    if (!node || !actions.arrives(row)) return;
    if (window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return;
    playOnce(node, ARRIVAL, { duration: 240, easing: "cubic-bezier(0, 0, 0.2, 1)" });
    // Only the row's first appearance counts; later mounts are its block being drawn again.
  }, []);

  const handlers = useMemo(
    () => ({
      onReply: () => actions.reply(message),
      onEdit: () => actions.edit(message),
      onDelete: () => actions.remove(row),
      onForward: () => actions.forward(message),
      onReact: (emoji: string, on: boolean) => actions.react(message, emoji, on),
      onJump: (id: string) => actions.jump(id),
      ...(row.outbox ? { onRetry: () => actions.retry(row.message.clientMsgId) } : {}),
    }),
    [actions, message, row],
  );

  return (
    <div ref={element} className={ROW_BOX}>
      {flags.startsDay ? <DayPill label={formatDayLabel(message.createdAt, today)} /> : null}
      {message.kind === "system" ? (
        <div id={`msg-${message.id}`}>
          <SystemPill text={describeSystemMessage(message, ctx.nameOf)} />
        </div>
      ) : (
        <MessageBubble {...bubbleData(row, flags, ctx)} {...handlers} />
      )}
    </div>
  );
});

export interface ListChunkProps {
  items: RowItem[];
  ctx: RowContext;
  actions: ListActions;
  today: number;
  /** Whether the rows are drawn; otherwise the block keeps this height, empty. */
  drawn: boolean;
  height: number | undefined;
  track: (element: HTMLElement | null) => void;
}

/** The rows of one history page, newest at the bottom. */
export const ListChunk = memo(
  function ListChunk({ items, ctx, actions, today, drawn, height, track }: ListChunkProps) {
    // Never shrunk by the list's column: an empty block would give up its whole height.
    if (!drawn) return <div ref={track} className="shrink-0" style={{ height }} />;
    return (
      <div ref={track} className="flex shrink-0 flex-col-reverse">
        {items.map((item) => (
          <RowView key={item.row.key} item={item} ctx={ctx} actions={actions} today={today} />
        ))}
      </div>
    );
  },
  (a, b) =>
    a.ctx === b.ctx &&
    a.actions === b.actions &&
    a.today === b.today &&
    a.drawn === b.drawn &&
    a.height === b.height &&
    a.track === b.track &&
    sameList(a.items, b.items),
);
