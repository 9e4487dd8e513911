import { AppBanners } from "@/features/layout/AppBanners";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";

// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export function AuthFlow() {
  const status = useSession((state) => state.status);
  return <div className="aurora min-h-screen" data-testid="auth-flow" data-status={status} />;
}

export function AppShell() {
  const realtime = useRealtime((state) => state.status);
  return (
    <div className="flex min-h-screen flex-col" data-testid="app-shell" data-realtime={realtime}>
      <AppBanners />
    </div>
  );
}

export function ServerButtonSlot(_props: { className?: string }) {
  return null;
}
