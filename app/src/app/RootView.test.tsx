import { act, cleanup, render, waitFor } from "@testing-library/react";
import { AnimatePresence } from "framer-motion";
import { afterEach, describe, expect, it } from "vitest";
import { RootView } from "./RootView";

afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute("data-vibrancy");
});

function views(shown: string) {
  return (
    <AnimatePresence mode="wait" initial={false}>
      <RootView key={shown}>
        <p>{shown}</p>
      </RootView>
    </AnimatePresence>
  );
}

const viewOf = (container: HTMLElement, text: string) =>
  [...container.querySelectorAll<HTMLElement>(":scope > div")].find((view) => view.textContent === text);
const veilOf = (view: HTMLElement | undefined) => view?.querySelector<HTMLElement>(".view-veil") ?? null;

describe("a change of the root's view", () => {
  it("fades through a veil that is there only while the views change, never through the view's opacity", async () => {
    const { container, rerender } = render(views("splash"));
    const veil = (text: string) => veilOf(viewOf(container, text));
    const share = (text: string) => Number(veil(text)?.style.getPropertyValue("--veil") || 0);
    // The first view is on screen as it is, uncovered.
    expect(veil("splash")).toBeNull();

    act(() => rerender(views("auth")));
    // The leaving view is covered more and more while it is still on screen.
    await waitFor(() => expect(share("splash")).toBeGreaterThan(0));
    expect(viewOf(container, "splash")?.style.opacity).toBe("");

    // The new view comes out from under its veil, which then goes.
    await waitFor(() => expect(viewOf(container, "splash")).toBeUndefined(), { timeout: 3_000 });
    await waitFor(() => expect(veil("auth")).toBeNull(), { timeout: 3_000 });
    expect(viewOf(container, "auth")?.style.opacity).toBe("");
  });

  it("fades the view itself where the page has no background of its own", async () => {
    document.documentElement.setAttribute("data-vibrancy", "true");
    const { container, rerender } = render(views("splash"));
    act(() => rerender(views("auth")));
    await waitFor(() => expect(viewOf(container, "auth")?.style.opacity).toBe("1"), { timeout: 3_000 });
    expect(veilOf(viewOf(container, "auth"))).toBeNull();
  });
});
