import { InfoPanelLoading } from "@/features/info/InfoPanelLoading";
import type { MemberPickerProps } from "@/features/chats/MemberPicker";
import { useCall } from "@/stores/call";
import { useUi } from "@/stores/ui";
import { lazyScreen, OnceAsked } from "@/ui/lazy-screen";

// The screens the layout places, gathered in one module so that the frame and the screens that
// open one another (the information panel opens the member picker) meet without import cycles.
// What a start does not show (the information panel, the dialogs, the settings, the call
// screens) loads the first time it is shown.
export { Sidebar } from "@/features/chats/Sidebar";
export { Conversation, NoDoriSelected } from "@/features/conversation";
export { DoriPreviewView } from "@/features/channels/DoriPreview";
export { UserResults } from "@/features/chats/UserResults";
export { AppBanners } from "./AppBanners";

/** The chat information panel; until it has loaded, its header over the loading skeleton. */
export const InfoPanel = lazyScreen(
  () => import("@/features/info/InfoPanel").then((module) => module.InfoPanel),
  (props) => <InfoPanelLoading {...props} />,
);

const NewDoriScreen = lazyScreen(() => import("@/features/chats/NewDoriDialog").then((module) => module.NewDoriDialog));
export function NewDoriDialog() {
  const open = useUi((state) => state.newDoriOpen);
  return (
    <OnceAsked asked={open}>
      <NewDoriScreen />
    </OnceAsked>
  );
}

const settings = () => import("@/features/settings/Settings");
const SettingsScreen = lazyScreen(() => settings().then((module) => module.SettingsDialog));
export function SettingsDialog() {
  const open = useUi((state) => state.settingsOpen);
  return (
    <OnceAsked asked={open}>
      <SettingsScreen />
    </OnceAsked>
  );
}
/** The settings as a tab of the phone layout. */
export const SettingsContent = lazyScreen(() => settings().then((module) => module.SettingsContent));

const MemberPickerScreen = lazyScreen(() => import("@/features/chats/MemberPicker").then((module) => module.MemberPicker));
export function MemberPicker(props: MemberPickerProps) {
  return (
    <OnceAsked asked={props.open}>
      <MemberPickerScreen {...props} />
    </OnceAsked>
  );
}

const IncomingScreen = lazyScreen(() => import("@/features/calls/IncomingCall").then((module) => module.IncomingCall));
export function IncomingCall() {
  const ringing = useCall((state) => state.incoming !== null);
  return (
    <OnceAsked asked={ringing}>
      <IncomingScreen />
    </OnceAsked>
  );
}

const CallScreenLoaded = lazyScreen(() => import("@/features/calls/CallScreen").then((module) => module.CallScreen));
export function CallScreen() {
  const inCall = useCall((state) => state.active !== null);
  return (
    <OnceAsked asked={inCall}>
      <CallScreenLoaded />
    </OnceAsked>
  );
}
