// The screens the layout places. Screens still being built are stand-ins from ./placeholders;
// each line moves to the real module when its screen lands.
export { Sidebar } from "./placeholders/Sidebar";
export { Conversation, NoDoriSelected } from "./placeholders/Conversation";
export { InfoPanel } from "@/features/info";
export { DoriPreviewView } from "./placeholders/DoriPreviewView";
export { NewDoriDialog, UserResults } from "./placeholders/NewDoriDialog";
export { SettingsDialog, SettingsContent } from "@/features/settings/Settings";
export { IncomingCall, CallScreen } from "@/features/calls";
export { AppBanners } from "./AppBanners";
export { MemberPicker } from "./placeholders/MemberPicker";
