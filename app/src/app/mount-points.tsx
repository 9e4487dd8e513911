import { useShallow } from "zustand/react/shallow";
import { CallButtons, CallScreen, IncomingCall, OngoingCallBanner } from "@/features/calls";
import { AppBanners } from "@/features/layout/AppBanners";
import { useCall } from "@/stores/call";
import { useRealtime } from "@/stores/realtime";

// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export { AuthFlow } from "@/features/auth/AuthFlow";

export function AppShell() {
  const realtime = useRealtime((state) => state.status);
  return (
    <>
      <div className="flex min-h-screen flex-col" data-testid="app-shell" data-realtime={realtime}>
        <AppBanners />
        <RunningCallHeaders />
      </div>
      <IncomingCall />
      <CallScreen />
    </>
  );
}

/** Until the conversation exists: the call parts of the header of each chat with a running call. */
function RunningCallHeaders() {
  const doriIds = useCall(useShallow((state) => Object.keys(state.ongoing)));
  return doriIds.map((doriId) => (
    <div key={doriId} className="flex items-center" data-testid="call-header" data-dori={doriId}>
      <div className="min-w-0 flex-1">
        <OngoingCallBanner doriId={doriId} />
      </div>
      <CallButtons doriId={doriId} />
    </div>
  ));
}

export function ServerButtonSlot() {
  return null;
}
