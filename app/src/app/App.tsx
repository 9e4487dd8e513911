import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { TooltipProvider } from "@/ui/Tooltip";
import { Confirmations, Toasts } from "./deferred-hosts";
import { DeepLinks } from "./DeepLinks";
import { ErrorBoundary } from "./ErrorBoundary";
import { Root } from "./Root";
import { ThemeController } from "./ThemeController";

// The animation settings (reduced motion as the system asks) come with each screen that
// animates (ui/animated-screen), so that the start needs no animation library.
export function App({ queryClient }: { queryClient: QueryClient }) {
  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider>
        <ThemeController />
        <DeepLinks />
        <ErrorBoundary>
          <Root />
        </ErrorBoundary>
        <Toasts />
        <Confirmations />
      </TooltipProvider>
    </QueryClientProvider>
  );
}
