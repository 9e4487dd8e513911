import type { DoriSummary, Me } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi } from "vitest";
import { keys } from "@/cache";
import { ME } from "@/cache/cache-fixture";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { DEFAULT_SETTINGS, useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { Toaster, TooltipProvider, useToasts } from "@/ui";

// The chat screens over the real composition root in jsdom: the account is signed in, the chat
// list is in the cache, and every server call a test does not script fails as a refused
// connection would. Tests script calls by spying on the operations of `api`.

export const me: Me = { ...(fixtures.me as Me), id: ME };

export function setUpScreens(chats: DoriSummary[] = []) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  const built = createServices(testPlatform(memoryStore().store).platform, queryClient, {
    apiUrl: "http://127.0.0.1:1",
    binding: memoryBinding(),
  });
  useSession.setState({ status: "ready", me });
  queryClient.setQueryData(keys.chats, { chats });
  vi.spyOn(built.api.users, "presence").mockResolvedValue({ presence: [] });
  vi.spyOn(built, "markRead").mockImplementation(() => {});
  return { queryClient, services: built };
}

export function renderScreen(queryClient: QueryClient, ui: ReactNode) {
  return render(
    <QueryClientProvider client={queryClient}>
      <TooltipProvider>
        {ui}
        <Toaster />
      </TooltipProvider>
    </QueryClientProvider>,
  );
}

const initialSession = useSession.getState();
const initialRealtime = useRealtime.getState();

/** Puts every store back as the page starts; for `afterEach`. */
export function resetScreens() {
  cleanup();
  vi.restoreAllMocks();
  useUi.getState().reset();
  useSession.setState(initialSession, true);
  useRealtime.setState(initialRealtime, true);
  useSettings.setState(structuredClone(DEFAULT_SETTINGS));
  useToasts.setState({ toasts: [] });
}

export const toastTexts = () => useToasts.getState().toasts.map((t) => t.message);
