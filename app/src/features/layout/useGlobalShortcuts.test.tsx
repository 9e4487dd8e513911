import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useRealtime } from "@/stores/realtime";
import { initialUi, useUi, type UiFields } from "@/stores/ui";
import { Dialog } from "@/ui";
import { TYPING_PRUNE_MS, useGlobalShortcuts } from "./useGlobalShortcuts";

beforeEach(() => useUi.setState(initialUi()));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useRealtime.setState({ typing: {} });
});

function press(init: KeyboardEventInit, target: EventTarget = window): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void target.dispatchEvent(event));
  return event;
}

describe("the frame's shortcuts", () => {
  it.each([
    { keys: { key: ",", ctrlKey: true } },
    { keys: { key: ",", metaKey: true } },
  ])("$keys opens the settings on the profile whatever was shown last", ({ keys }) => {
    useUi.setState({ settingsSection: "network" });
    renderHook(() => useGlobalShortcuts());
    expect(press(keys).defaultPrevented).toBe(true);
    expect(useUi.getState()).toMatchObject({ settingsOpen: true, settingsSection: "profile" });
  });

  it.each([
    { keys: { key: "n", ctrlKey: true } },
    { keys: { key: "N", ctrlKey: true, shiftKey: true } },
    { keys: { key: "n", metaKey: true } },
  ])("$keys opens a new direct chat, even over an open one", ({ keys }) => {
    useUi.setState({ activeDoriId: "c1", newDoriMode: "group" });
    renderHook(() => useGlobalShortcuts());
    expect(press(keys).defaultPrevented).toBe(true);
    expect(useUi.getState()).toMatchObject({ newDoriOpen: true, newDoriMode: "direct", activeDoriId: "c1" });
  });

  it.each([{ key: "n" }, { key: "," }, { key: "m", ctrlKey: true }])("leaves $key alone", (keys) => {
    renderHook(() => useGlobalShortcuts());
    expect(press(keys).defaultPrevented).toBe(false);
    expect(useUi.getState()).toMatchObject({ newDoriOpen: false, settingsOpen: false });
  });

  it.each<{ state: Partial<UiFields>; closes: boolean }>([
    { state: { infoOpen: true }, closes: true },
    { state: { infoOpen: true, settingsOpen: true }, closes: false },
    { state: { infoOpen: true, newDoriOpen: true }, closes: false },
  ])("Escape with $state closes the panel: $closes", ({ state, closes }) => {
    useUi.setState({ activeDoriId: "c1", ...state });
    renderHook(() => useGlobalShortcuts());
    press({ key: "Escape" });
    expect(useUi.getState().infoOpen).toBe(!closes);
  });

  it("leaves the panel open when something else answered the Escape", () => {
    useUi.setState({ activeDoriId: "c1", infoOpen: true });
    renderHook(() => useGlobalShortcuts());
    const answered = (event: KeyboardEvent) => event.preventDefault();
    document.addEventListener("keydown", answered);
    press({ key: "Escape" }, document.body);
    document.removeEventListener("keydown", answered);
    expect(useUi.getState().infoOpen).toBe(true);
  });

  it("an Escape in a dialog over the panel closes only the dialog", async () => {
    useUi.setState({ activeDoriId: "c1", infoOpen: true });
    const onOpenChange = vi.fn();
    function Frame() {
      useGlobalShortcuts();
      return (
        <Dialog open onOpenChange={onOpenChange} title="Настройки группы">
          <input aria-label="Название" />
        </Dialog>
      );
    }
    render(<Frame />);
    const input = await screen.findByLabelText("Название");
    input.focus();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(useUi.getState().infoOpen).toBe(true);
  });

  it("sweeps expired typing marks every second and stops when the frame goes", () => {
    vi.useFakeTimers({ now: 0 });
    const { unmount } = renderHook(() => useGlobalShortcuts());
    useRealtime.getState().setTyping("c1", "u1");
    act(() => vi.advanceTimersByTime(4 * TYPING_PRUNE_MS));
    expect(useRealtime.getState().typing.c1).toHaveProperty("u1");
    act(() => vi.advanceTimersByTime(TYPING_PRUNE_MS));
    expect(useRealtime.getState().typing.c1).toEqual({});

    unmount();
    useRealtime.getState().setTyping("c1", "u2");
    act(() => vi.advanceTimersByTime(10 * TYPING_PRUNE_MS));
    expect(useRealtime.getState().typing.c1).toHaveProperty("u2");
    press({ key: ",", ctrlKey: true });
    expect(useUi.getState().settingsOpen).toBe(false);
  });
});
