import { googleExchangeResponseSchema, parseRecord } from "@vexo/shared";
import { QueryClient } from "@tanstack/react-query";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api-error";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { useToasts } from "@/ui";
import { DeepLinks, handleLinks, openWhenReady, type AuthCallbacks } from "./DeepLinks";

const complete = vi.hoisted(() => vi.fn());
vi.mock("@/features/auth/google", async (original) => ({
  ...(await original<typeof import("@/features/auth/google")>()),
  completeGoogleSignIn: complete,
}));

const initialSession = useSession.getState();
afterEach(() => {
  cleanup();
  complete.mockReset();
  useToasts.setState({ toasts: [] });
  useUi.getState().reset();
  useSession.setState(initialSession, true);
});

const CHANNEL = "zurodere://c/news_room";
const INVITE = "https://any.host/app/join/AbCd-123_";
const CALLBACK = "zurodere://auth?ticket=vxg_ticket-from-the-provider-0001";

/** The links the application was opened with, and a way to deliver more later as the shell does. */
async function mount(current: string[]) {
  const { platform } = testPlatform(memoryStore().store);
  let deliver: (urls: string[]) => void = () => {};
  const unlisten = vi.fn();
  platform.deepLinks = {
    current: async () => current,
    listen: async (handler) => {
      deliver = handler;
      return unlisten;
    },
  };
  createServices(platform, new QueryClient(), { apiUrl: "http://127.0.0.1:1", binding: memoryBinding() });
  const view = await act(async () => render(<DeepLinks />));
  return { view, unlisten, deliver: (urls: string[]) => act(async () => deliver(urls)) };
}

const toasts = () => useToasts.getState().toasts.map((t) => [t.message, t.tone]);

function validationFailure(): unknown {
  try {
    parseRecord(googleExchangeResponseSchema, { kind: "login" });
  } catch (error) {
    return error;
  }
  throw new Error("the broken answer was read");
}

describe("handleLinks", () => {
  const auth = (): AuthCallbacks & { finished: string[] } => {
    const finished: string[] = [];
    return { finished, recognises: (url) => url.startsWith("zurodere://auth"), finish: (url) => finished.push(url) };
  };

  it("acts on each link once, chat links first, and leaves other links alone", () => {
    const opened: unknown[] = [];
    const callbacks = auth();
    const handled = new Set<string>();
    const routes = { openPreview: (p: unknown) => opened.push(p), auth: callbacks };
    handleLinks([CHANNEL, "https://example.com/about", CALLBACK, CHANNEL], handled, routes);
    handleLinks([CALLBACK, INVITE, "not a link"], handled, routes);
    expect(opened).toEqual([
      { kind: "username", value: "news_room" },
      { kind: "invite", value: "AbCd-123_" },
    ]);
    expect(callbacks.finished).toEqual([CALLBACK]);
    expect([...handled]).toEqual([CHANNEL, CALLBACK, INVITE]);
  });
});

describe("openWhenReady", () => {
  it("waits through sign-in and the profile step, then opens the preview once", () => {
    useSession.setState({ status: "signedOut" });
    openWhenReady({ kind: "username", value: "news_room" });
    useSession.setState({ status: "onboarding" });
    expect(useUi.getState().preview).toBeNull();
    useSession.setState({ status: "ready" });
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "news_room" });
    useUi.getState().closePreview();
    useSession.setState({ status: "signedOut" });
    useSession.setState({ status: "ready" });
    expect(useUi.getState().preview).toBeNull();
  });

  it("opens at once when the account is ready, closing the new-chat dialog and the open chat", () => {
    useSession.setState({ status: "ready" });
    useUi.getState().openDori("chat");
    useUi.getState().openNewDori("group");
    openWhenReady({ kind: "invite", value: "AbCd-123_" });
    expect(useUi.getState()).toMatchObject({ preview: { kind: "invite", value: "AbCd-123_" }, activeDoriId: null, newDoriOpen: false });
  });
});

describe("DeepLinks", () => {
  it("opens a chat link once, even when the shell reports it again, and stops listening on unmount", async () => {
    useSession.setState({ status: "ready" });
    const openPreview = vi.spyOn(useUi.getState(), "openPreview");
    const { view, unlisten, deliver } = await mount([CHANNEL]);
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "news_room" });
    await deliver([CHANNEL]);
    await deliver(["zurodere://join/Other-token"]);
    expect(useUi.getState().preview).toEqual({ kind: "invite", value: "Other-token" });
    expect(openPreview).toHaveBeenCalledTimes(2);
    view.unmount();
    expect(unlisten).toHaveBeenCalledTimes(1);
    openPreview.mockRestore();
  });

  it("finishes a sign-in callback once beside a chat link, however often it is delivered", async () => {
    complete.mockResolvedValue("login");
    useSession.setState({ status: "ready" });
    const { deliver } = await mount([CALLBACK, "https://vexo.example/somewhere", CHANNEL]);
    await deliver([CALLBACK]);
    expect(complete).toHaveBeenCalledExactlyOnceWith(CALLBACK);
    expect(toasts()).toEqual([["Вход выполнен", "success"]]);
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "news_room" });
  });

  it.each([
    { outcome: "linked", shown: [["Google-аккаунт привязан", "success"]] },
    { outcome: "two_factor", shown: [] },
  ])("shows $shown for the outcome $outcome", async ({ outcome, shown }) => {
    complete.mockResolvedValue(outcome);
    const { deliver } = await mount([]);
    await deliver([CALLBACK]);
    expect(toasts()).toEqual(shown);
  });

  it.each([
    { error: new Error("Сессия входа через Google устарела. Попробуйте ещё раз"), text: "Сессия входа через Google устарела. Попробуйте ещё раз" },
    { error: new ApiError({ status: 404, code: "oauth_not_linked", message: "no" }), text: "Этот Google-аккаунт не привязан. Войдите по номеру и привяжите его в настройках" },
    { error: new Error("keychain is locked"), text: "keychain is locked" },
    // An exchange answer that breaks its schema: the validator's report is no text for a user.
    { error: validationFailure(), text: "Что-то пошло не так" },
  ])("shows a failure as $text", async ({ error, text }) => {
    complete.mockRejectedValue(error);
    await mount([CALLBACK]);
    expect(toasts()).toEqual([[text, "error"]]);
  });
});
