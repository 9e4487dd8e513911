import { lazyScreen } from "@/ui/lazy-screen";

// Where the sign-in wizard, the application frame and the server-address button mount. The
// wizard and the frame are chunks of their own: a start loads the one its session needs, and
// the splash stays until it has loaded (Root).

export const AuthFlow = lazyScreen(() => import("@/features/auth/AuthFlow").then((module) => module.AuthFlow));

export const AppShell = lazyScreen(() => import("@/features/layout/AppShell").then((module) => module.AppShell));

export { ServerButton as ServerButtonSlot } from "@/ui/ServerDialog";
