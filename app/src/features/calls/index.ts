export { CallButtons, type CallButtonsProps } from "./CallButtons";
export { CallScreen } from "./CallScreen";
export { IncomingCall } from "./IncomingCall";
export { OngoingCallBanner } from "./OngoingCallBanner";
export { ScreenShareDialog, type ScreenShareDialogProps } from "./ScreenShareDialog";
export { VideoView, type VideoViewProps } from "./VideoView";
export { callStatus, formatCallClock, qualityBadge, shareLine } from "./call-text";
export { chooseStage, gridColumns } from "./call-layout";
export { readScreenShareChoice, writeScreenShareChoice, SCREEN_SHARE_KEY } from "./screen-share-choice";
