import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { ConfirmHost, Toaster, TooltipProvider } from "@/ui";
import { DeepLinks } from "./DeepLinks";
import { ErrorBoundary } from "./ErrorBoundary";
import { Root } from "./Root";
import { ThemeController } from "./ThemeController";

export function App({ queryClient }: { queryClient: QueryClient }) {
  return (
    <QueryClientProvider client={queryClient}>
      <MotionConfig reducedMotion="user">
        <TooltipProvider>
          <ThemeController />
          <DeepLinks />
          <ErrorBoundary>
            <Root />
          </ErrorBoundary>
          <Toaster />
          <ConfirmHost />
        </TooltipProvider>
      </MotionConfig>
    </QueryClientProvider>
  );
}
