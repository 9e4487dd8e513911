import { QueryClient } from "@tanstack/react-query";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api-error";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useToasts } from "@/ui";
import { DeepLinks } from "./DeepLinks";

const complete = vi.hoisted(() => vi.fn());
vi.mock("@/features/auth/google", async (original) => ({
  ...(await original<typeof import("@/features/auth/google")>()),
  completeGoogleSignIn: complete,
}));

afterEach(() => {
  cleanup();
  complete.mockReset();
  useToasts.setState({ toasts: [] });
});

const CALLBACK = "zurodere://auth?ticket=vxg_ticket-from-the-provider-0001";

/** The links the application was opened with, and one more delivered later by the shell. */
async function mount(current: string[], later: string[]) {
  const { platform } = testPlatform(memoryStore().store);
  let deliver: (urls: string[]) => void = () => {};
  platform.deepLinks = {
    current: async () => current,
    listen: async (handler) => {
      deliver = handler;
      return () => {};
    },
  };
  createServices(platform, new QueryClient(), { apiUrl: "http://127.0.0.1:1", binding: memoryBinding() });
  await act(async () => void render(<DeepLinks />));
  await act(async () => deliver(later));
}

const toasts = () => useToasts.getState().toasts.map((t) => [t.message, t.tone]);

describe("DeepLinks", () => {
  it("finishes a sign-in callback once, however often it is delivered", async () => {
    complete.mockResolvedValue("login");
    await mount([CALLBACK, "https://vexo.example/somewhere"], [CALLBACK]);
    expect(complete).toHaveBeenCalledExactlyOnceWith(CALLBACK);
    expect(toasts()).toEqual([["Вход выполнен", "success"]]);
  });

  it.each([
    { outcome: "linked", shown: [["Google-аккаунт привязан", "success"]] },
    { outcome: "two_factor", shown: [] },
  ])("shows $shown for the outcome $outcome", async ({ outcome, shown }) => {
    complete.mockResolvedValue(outcome);
    await mount([], [CALLBACK]);
    expect(toasts()).toEqual(shown);
  });

  it.each([
    { error: new Error("Сессия входа через Google устарела. Попробуйте ещё раз"), text: "Сессия входа через Google устарела. Попробуйте ещё раз" },
    { error: new ApiError({ status: 404, code: "oauth_not_linked", message: "no" }), text: "Этот Google-аккаунт не привязан. Войдите по номеру и привяжите его в настройках" },
  ])("shows a failure as $text", async ({ error, text }) => {
    complete.mockRejectedValue(error);
    await mount([CALLBACK], []);
    expect(toasts()).toEqual([[text, "error"]]);
  });
});
