// The screens the layout places, gathered in one module so that the frame and the screens that
// open one another (the information panel opens the member picker) meet without import cycles.
export { Sidebar } from "@/features/chats/Sidebar";
export { Conversation, NoDoriSelected } from "@/features/conversation";
export { InfoPanel } from "@/features/info";
export { DoriPreviewView } from "@/features/channels/DoriPreview";
export { NewDoriDialog, UserResults } from "@/features/chats/NewDoriDialog";
export { SettingsDialog, SettingsContent } from "@/features/settings/Settings";
export { IncomingCall, CallScreen } from "@/features/calls";
export { AppBanners } from "./AppBanners";
export { MemberPicker } from "@/features/chats/MemberPicker";
