
// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export { AuthFlow } from "@/features/auth/AuthFlow";

export { AppShell } from "@/features/layout/AppShell";

export { ServerButton as ServerButtonSlot } from "@/ui/ServerDialog";
