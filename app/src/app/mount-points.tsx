import { useRealtime } from "@/stores/realtime";

// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export { AuthFlow } from "@/features/auth/AuthFlow";

export function AppShell() {
  const realtime = useRealtime((state) => state.status);
  return <div className="min-h-screen" data-testid="app-shell" data-realtime={realtime} />;
}

export function ServerButtonSlot() {
  return null;
}
