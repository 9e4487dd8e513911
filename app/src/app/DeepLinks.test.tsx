import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { DeepLinks, handleLinks, openWhenReady, type AuthCallbacks } from "./DeepLinks";

const initialSession = useSession.getState();
afterEach(() => {
  cleanup();
  useUi.getState().reset();
  useSession.setState(initialSession, true);
});

const CHANNEL = "zurodere://c/news_room";
const INVITE = "https://any.host/app/join/AbCd-123_";
const CALLBACK = "zurodere://auth?ticket=t1";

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
  it("opens a link the application was opened with once, even when the shell reports it again", async () => {
    const { platform } = testPlatform(memoryStore().store);
    let deliver: (urls: string[]) => void = () => {};
    const unlisten = vi.fn();
    platform.deepLinks = {
      current: async () => [CHANNEL],
      listen: async (handler) => {
        deliver = handler;
        return unlisten;
      },
    };
    createServices(platform, new QueryClient(), { apiUrl: "http://127.0.0.1:1", binding: memoryBinding() });
    useSession.setState({ status: "ready" });
    const openPreview = vi.spyOn(useUi.getState(), "openPreview");
    const view = render(<DeepLinks />);
    await act(async () => {});
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "news_room" });
    act(() => deliver([CHANNEL]));
    act(() => deliver(["zurodere://join/Other-token"]));
    expect(useUi.getState().preview).toEqual({ kind: "invite", value: "Other-token" });
    expect(openPreview).toHaveBeenCalledTimes(2);
    view.unmount();
    expect(unlisten).toHaveBeenCalledTimes(1);
    openPreview.mockRestore();
  });
});
