import { useSession } from "@/stores/session";

// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export function AuthFlow() {
  const status = useSession((state) => state.status);
  return <div className="aurora min-h-screen" data-testid="auth-flow" data-status={status} />;
}

export { AppShell } from "@/features/layout/AppShell";

export { ServerButton as ServerButtonSlot } from "@/ui/ServerDialog";
