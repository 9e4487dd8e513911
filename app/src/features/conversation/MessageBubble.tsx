import * as ContextMenu from "@radix-ui/react-context-menu";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Forward } from "lucide-react";
import { memo, useState } from "react";
import { Avatar } from "@/ui/Avatar";
import { cn } from "@/ui/cn";
import { bubbleState, offersActions, type BubbleProps } from "./bubble-model";
import { useBubbleEnv } from "./bubble-env";
import { BubbleMenu } from "./BubbleMenu";
import { MessageText, ReactionChips, ReplyQuote, TimeLine, TimeLineParts } from "./BubbleParts";
import { HoverActions } from "./HoverActions";
import { MenuItems, type MenuKit } from "./MenuItems";
import { MessageAttachments } from "./MessageAttachments";
import { useLiveRow } from "./use-live-row";

export { QUICK_REACTIONS, type BubbleProps, type DeliveryState } from "./bubble-model";

const CONTEXT_KIT: MenuKit = { Item: ContextMenu.Item, CheckboxItem: ContextMenu.CheckboxItem, Separator: ContextMenu.Separator };
const DROPDOWN_KIT: MenuKit = { Item: DropdownMenu.Item, CheckboxItem: DropdownMenu.CheckboxItem, Separator: DropdownMenu.Separator };

/** One message of a conversation with its name, headers, files, text, reactions and time. */
export const MessageBubble = memo(function MessageBubble(props: BubbleProps) {
  const { message, mine, status } = props;
  const { reader } = useBubbleEnv();
  const state = bubbleState(message, status, reader);
  const actions = offersActions(state);
  const failed = status === "failed";
  // The state of a message still in the outbox is the user's own, also where posts belong to a channel.
  const shownStatus = status !== undefined && (mine || state.pending) ? status : undefined;
  const [dropdownOpen, setDropdownOpen] = useState(false);
  const { live, rowProps } = useLiveRow();
  const timeParts = { message, deleted: state.deleted, signature: props.signature, status: shownStatus };

  const bubble = (
    <div
      data-bubble=""
      data-status={status}
      data-deleted={state.deleted || undefined}
      className={cn(
        "relative max-w-full min-w-0 [-webkit-touch-callout:none]",
        state.bare
          ? "bg-transparent p-0"
          : cn(
              "rounded-bubble px-3 pt-1.5 pb-2 shadow-soft",
              failed ? "bg-danger text-white" : mine ? "bg-accent-gradient text-white" : "bg-bubble-in text-bubble-in-fg",
              props.tail && (mine ? "rounded-br-[6px]" : "rounded-bl-[6px]"),
            ),
        state.deleted && "opacity-70",
      )}
    >
      {props.showName && !mine && props.senderName ? (
        <div className="truncate text-[13px] font-semibold text-accent">{props.senderName}</div>
      ) : null}
      {message.forwardedFrom !== null ? (
        <div className={cn("flex items-center gap-1 text-xs font-medium", mine ? "text-white/80" : "text-muted")}>
          <Forward size={12} aria-hidden="true" /> Пересланное сообщение
        </div>
      ) : null}
      {message.replyTo !== null ? (
        <ReplyQuote reply={message.replyTo} {...(props.replyName !== undefined ? { name: props.replyName } : {})} mine={mine} onJump={props.onJump} />
      ) : null}
      {!state.deleted && message.attachments.length > 0 ? (
        <div className="mb-1">
          <MessageAttachments attachments={message.attachments} mine={mine} />
        </div>
      ) : null}
      {state.text !== null && state.text !== "" ? (
        <MessageText
          text={state.text}
          plain={state.deleted || state.unreadable}
          mine={mine || failed}
          room={<TimeLineParts {...timeParts} room />}
        />
      ) : state.bare ? null : (
        <div className="h-4" />
      )}
      {message.reactions.length > 0 && !state.deleted ? (
        <ReactionChips message={message} meId={props.meId} mine={mine || failed} onReact={props.onReact} />
      ) : null}
      <TimeLine {...timeParts} mine={mine || failed} bare={state.bare} />
    </div>
  );

  // A message still in the outbox offers no actions, but its row holds their room from the start:
  // put in when the server accepts it, they would cost the web view a layout of the history
  // around the row, even far above the view, for every message of a queue being delivered.
  const dormant = state.pending;
  const hoverActions =
    actions || dormant ? (
      <HoverActions
        canReply={props.canReply ?? true}
        onReply={props.onReply}
        open={dropdownOpen}
        onOpenChange={setDropdownOpen}
        live={!dormant && (live || dropdownOpen)}
        menu={<MenuItems kit={DROPDOWN_KIT} props={props} state={state} />}
        dormant={dormant}
      />
    ) : null;

  return (
    <div
      id={`msg-${message.id}`}
      data-message-row=""
      {...rowProps}
      className={cn(
        "group/row flex w-full items-end gap-2",
        mine ? "flex-row justify-end pl-12" : "flex-row justify-start pr-12",
        props.tail ? "mb-2" : "mb-0.5",
      )}
    >
      {props.avatarSlot ? (
        props.showAvatar ? (
          <Avatar id={message.senderId ?? "deleted"} name={props.senderName ?? "?"} size="sm" deleted={message.senderId === null} />
        ) : (
          <div className="w-9 shrink-0" />
        )
      ) : null}
      {mine ? hoverActions : null}
      <div className="flex max-w-[min(560px,78%)] min-w-0 flex-col items-stretch">
        <BubbleMenu disabled={!actions} items={() => <MenuItems kit={CONTEXT_KIT} props={props} state={state} />}>
          {bubble}
        </BubbleMenu>
        {failed && props.onRetry ? (
          <button type="button" onClick={props.onRetry} className={cn("mt-1 text-xs font-medium text-danger hover:underline", mine ? "self-end" : "self-start")}>
            Не отправлено — повторить
          </button>
        ) : null}
      </div>
      {mine ? null : hoverActions}
    </div>
  );
});

/** A service line of the chat, centred. */
export function SystemPill({ text }: { text: string }) {
  return (
    <div className="flex justify-center px-6 py-1.5">
      <span className="max-w-full rounded-full bg-surface/80 px-3 py-1 text-center text-xs font-medium text-muted shadow-soft">
        {text}
      </span>
    </div>
  );
}

/** The day separator above the first message of a day. */
export function DayPill({ label }: { label: string }) {
  return (
    <div className="flex justify-center py-2">
      <span className="glass rounded-full px-3 py-1 text-xs font-semibold text-muted shadow-soft">{label}</span>
    </div>
  );
}
