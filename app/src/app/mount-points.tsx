import { animatedScreen } from "@/ui/animated-screen";

// Where the sign-in wizard and the application frame mount. They are chunks of their own, each
// with the animation library: a start loads the one its session needs, and the splash stays
// until it has loaded (Root).

export const AuthFlow = animatedScreen(() => import("@/features/auth/AuthFlow").then((module) => module.AuthFlow));

export const AppShell = animatedScreen(() => import("@/features/layout/AppShell").then((module) => module.AppShell));
