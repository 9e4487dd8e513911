import type { ComponentType, ReactNode } from "react";
import { InfoPanelLoading } from "@/features/info/InfoPanelLoading";
import { useCall } from "@/stores/call";
import { useUi } from "@/stores/ui";
import { lazyScreen, OnceAsked } from "@/ui/lazy-screen";

// The screens the layout places, gathered in one module. What a start does not show (the
// information panel, the dialogs, the settings, the call screens) loads the first time it is
// shown. Only the layout imports this module: a screen that opens another itself (the
// information panel opens the member picker) takes it from that screen's own folder.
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

/**
 * A screen that opens from state: not loaded before `useAsked` first answers true, then kept
 * mounted so that it closes with its own animation.
 */
function shownOnceAsked(load: () => Promise<ComponentType>, useAsked: () => boolean): () => ReactNode {
  const Screen = lazyScreen(load);
  return function Shown() {
    return (
      <OnceAsked asked={useAsked()}>
        <Screen />
      </OnceAsked>
    );
  };
}

export const NewDoriDialog = shownOnceAsked(
  () => import("@/features/chats/NewDoriDialog").then((module) => module.NewDoriDialog),
  () => useUi((state) => state.newDoriOpen),
);

const settings = () => import("@/features/settings/Settings");
export const SettingsDialog = shownOnceAsked(
  () => settings().then((module) => module.SettingsDialog),
  () => useUi((state) => state.settingsOpen),
);
/** The settings as a tab of the phone layout. */
export const SettingsContent = lazyScreen(() => settings().then((module) => module.SettingsContent));

export const IncomingCall = shownOnceAsked(
  () => import("@/features/calls/IncomingCall").then((module) => module.IncomingCall),
  () => useCall((state) => state.incoming !== null),
);

export const CallScreen = shownOnceAsked(
  () => import("@/features/calls/CallScreen").then((module) => module.CallScreen),
  () => useCall((state) => state.active !== null),
);
