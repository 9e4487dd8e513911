// The screens the layout places. Screens still being built are stand-ins from ./placeholders;
// each line moves to the real module when its screen lands.
export { Sidebar } from "@/features/chats/Sidebar";
export { Conversation, NoDoriSelected } from "@/features/conversation";
export { InfoPanel } from "./placeholders/InfoPanel";
export { DoriPreviewView } from "@/features/channels/DoriPreview";
export { NewDoriDialog, UserResults } from "@/features/chats/NewDoriDialog";
export { SettingsDialog, SettingsContent } from "@/features/settings/Settings";
export { IncomingCall, CallScreen } from "@/features/calls";
export { AppBanners } from "./AppBanners";
