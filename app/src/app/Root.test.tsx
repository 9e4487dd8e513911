import { QueryClient } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api-error";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useSession } from "@/stores/session";
import { App } from "./App";
import { AppShell, AuthFlow } from "./mount-points";
import { shouldRetry } from "@/lib/query-client";

const initialSession = useSession.getState();
// The screens' modules load once for the file, so that each case waits only for its own boot.
beforeAll(() => Promise.all([AuthFlow.preload(), AppShell.preload()]), 60_000);
afterEach(() => {
  cleanup();
  useSession.setState(initialSession, true);
});

function mount(bootstrap: () => Promise<void>) {
  const queryClient = new QueryClient();
  const built = createServices(testPlatform(memoryStore().store).platform, queryClient, {
    apiUrl: "http://127.0.0.1:1",
    binding: memoryBinding(),
  });
  built.bootstrap = bootstrap;
  vi.spyOn(built.api.app, "visit").mockResolvedValue(undefined);
  render(<App queryClient={queryClient} />);
  return built;
}

describe("Root", () => {
  it("shows the offline screen after a failed boot and boots again on retry", async () => {
    const bootstrap = vi
      .fn<() => Promise<void>>()
      .mockRejectedValueOnce(new ApiError({ status: 0, code: "network", message: "refused" }))
      .mockImplementationOnce(async () => useSession.getState().signOut(null));
    const built = mount(bootstrap);
    expect(await screen.findByText("Нет соединения с сервером")).toBeTruthy();
    expect(screen.queryByText("Вернуть сервер по умолчанию")).toBeNull();
    expect(built.api.app.visit).toHaveBeenCalledExactlyOnceWith("app");
    await act(async () => fireEvent.click(screen.getByText("Повторить")));
    expect(await screen.findByTestId("auth-flow")).toBeTruthy();
    expect(bootstrap).toHaveBeenCalledTimes(2);
  });

  it("shows the application frame once the session is ready", async () => {
    mount(async () => useSession.setState({ status: "ready" }));
    expect(await screen.findByTestId("app-shell")).toBeTruthy();
  });
});

describe("query cache retries", () => {
  it.each([
    { error: new ApiError({ status: 404, code: "not_found", message: "" }), failures: 0, retry: false },
    { error: new ApiError({ status: 499, code: "bad_request", message: "" }), failures: 0, retry: false },
    { error: new ApiError({ status: 503, code: "internal", message: "" }), failures: 1, retry: true },
    { error: new ApiError({ status: 0, code: "network", message: "" }), failures: 2, retry: false },
    { error: new Error("schema"), failures: 0, retry: true },
  ])("after $failures failures of $error.message (status $error.status) retries: $retry", ({ error, failures, retry }) => {
    expect(shouldRetry(failures, error)).toBe(retry);
  });
});
