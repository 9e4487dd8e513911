import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialUi, useUi } from "@/stores/ui";
import { HISTORY_KEY, useBackButton } from "./useBackButton";

function Harness() {
  useBackButton(useUi((state) => state.activeDoriId));
}

const shown = () => (history.state as Record<string, unknown> | null)?.[HISTORY_KEY] ?? null;

beforeEach(() => {
  useUi.setState(initialUi());
  history.replaceState(null, "");
});
afterEach(cleanup);

describe("the phone layout's back action", () => {
  it("hands a chat's entry to the next chat opened straight from it", async () => {
    renderHook(Harness);
    const start = history.length;
    act(() => useUi.getState().openDori("a"));
    expect(shown()).toBe("a");
    expect(history.length).toBe(start + 1);

    act(() => useUi.getState().openDori("b"));
    await act(async () => {});
    expect(shown()).toBe("b");
    expect(history.length).toBe(start + 1);

    act(() => history.back());
    await waitFor(() => expect(useUi.getState().activeDoriId).toBeNull());
    expect(shown()).toBeNull();
  });

  it("takes a closed chat's entry back with it", async () => {
    renderHook(Harness);
    act(() => useUi.getState().openDori("a"));
    act(() => useUi.getState().openDori(null));
    await waitFor(() => expect(shown()).toBeNull());
  });

  it("closes the panel first and keeps the chat's entry", async () => {
    renderHook(Harness);
    act(() => {
      useUi.getState().openDori("a");
      useUi.getState().toggleInfo(true);
    });
    act(() => history.back());
    await waitFor(() => expect(useUi.getState().infoOpen).toBe(false));
    expect(useUi.getState().activeDoriId).toBe("a");
    expect(shown()).toBe("a");
  });
});
