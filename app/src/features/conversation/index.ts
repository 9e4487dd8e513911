export { Conversation, NoDoriSelected } from "./Conversation";
export { DayPill, MessageBubble, QUICK_REACTIONS, SystemPill, type BubbleProps, type DeliveryState } from "./MessageBubble";
export { Composer, type ComposerProps } from "./Composer";
export { drafts } from "@/stores/drafts";
