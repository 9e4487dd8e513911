import { useOpeningReads } from "@/hooks/data";
import { useRealtime } from "@/stores/realtime";
import { AppBanners, CallScreen, IncomingCall } from "./panes";
import { Shell } from "./Shell";

/** The application frame while the session is ready: banners over the layout, calls above it. */
export function AppShell() {
  useOpeningReads();
  // The connection state is on the frame for the end-to-end suites to wait on.
  const realtime = useRealtime((state) => state.status);
  return (
    <>
      <div data-testid="app-shell" data-realtime={realtime} className="flex h-full flex-col overflow-hidden">
        <AppBanners />
        <div className="min-h-0 flex-1">
          <Shell />
        </div>
      </div>
      <IncomingCall />
      <CallScreen />
    </>
  );
}
