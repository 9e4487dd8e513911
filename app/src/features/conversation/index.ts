export { Conversation, NoDoriSelected } from "./Conversation";
export { DayPill, MessageBubble, QUICK_REACTIONS, SystemPill, type BubbleProps, type DeliveryState } from "./MessageBubble";
export { ForwardDialog } from "./ForwardDialog";
export { Composer, type ComposerProps } from "./Composer";
export { EMOJI } from "./EmojiPopover";
export { drafts } from "./composer-drafts";
