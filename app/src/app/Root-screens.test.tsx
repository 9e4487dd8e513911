import { QueryClient } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useSession } from "@/stores/session";
import { App } from "./App";

// The wizard's chunk is held back until the case lets it load.
const wizard = vi.hoisted(() => {
  let release!: (component: ComponentType) => void;
  const loaded = new Promise<ComponentType>((done) => (release = done));
  return { loaded, release, asked: 0 };
});
vi.mock("./mount-points", async () => {
  const { lazyScreen } = await import("@/ui/lazy-screen");
  return {
    AuthFlow: lazyScreen(() => {
      wizard.asked += 1;
      return wizard.loaded;
    }),
    AppShell: lazyScreen(async () => () => <div data-testid="app-shell" />),
  };
});

const initialSession = useSession.getState();
afterEach(() => {
  cleanup();
  useSession.setState(initialSession, true);
});

it("keeps the splash on screen until the signed-out start's wizard has loaded", async () => {
  const queryClient = new QueryClient();
  const built = createServices(testPlatform(memoryStore().store).platform, queryClient, {
    apiUrl: "http://127.0.0.1:1",
    binding: memoryBinding(),
  });
  built.bootstrap = async () => useSession.getState().signOut(null);
  vi.spyOn(built.api.app, "visit").mockResolvedValue(undefined);
  render(<App queryClient={queryClient} />);

  await vi.waitFor(() => expect(useSession.getState().status).toBe("signedOut"));
  await vi.waitFor(() => expect(wizard.asked).toBe(1));
  expect(screen.getByTestId("splash")).toBeTruthy();
  expect(screen.queryByTestId("wizard")).toBeNull();

  await act(async () => wizard.release(() => <div data-testid="wizard" />));
  expect(await screen.findByTestId("wizard")).toBeTruthy();
});
