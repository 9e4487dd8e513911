import { lazyScreen } from "@/ui/lazy-screen";

// Where the sign-in wizard and the application frame mount. Each is a chunk of its own: a start
// loads the one its session needs, and the splash stays until it has loaded (Root).

export const AuthFlow = lazyScreen(() => import("@/features/auth/AuthFlow").then((module) => module.AuthFlow));

export const AppShell = lazyScreen(() => import("@/features/layout/AppShell").then((module) => module.AppShell));
