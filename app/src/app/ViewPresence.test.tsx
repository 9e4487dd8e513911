import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ViewPresence } from "./ViewPresence";

// The engine's animations, recorded: jsdom has none, so each one is finished by the test.
interface Played {
  element: Element;
  keyframes: Keyframe[];
  options: KeyframeAnimationOptions;
  finish(): void;
  cancelled: boolean;
}
let played: Played[] = [];

beforeEach(() => {
  played = [];
  Element.prototype.animate = function (this: Element, keyframes: Keyframe[] | PropertyIndexedKeyframes | null, options?: number | KeyframeAnimationOptions) {
    let finish!: () => void;
    let cancel!: (reason: unknown) => void;
    const finished = new Promise<void>((done, failed) => {
      finish = done;
      cancel = failed;
    });
    const entry: Played = { element: this, keyframes: keyframes as Keyframe[], options: options as KeyframeAnimationOptions, finish, cancelled: false };
    played.push(entry);
    return {
      finished,
      cancel() {
        entry.cancelled = true;
        cancel(new DOMException("cancelled", "AbortError"));
      },
    } as unknown as Animation;
  };
});

afterEach(() => {
  cleanup();
  delete (Element.prototype as Partial<Element>).animate;
  document.documentElement.removeAttribute("data-vibrancy");
  vi.unstubAllGlobals();
});

const views = (view: string) => <ViewPresence view={view}>{(shown) => <p>{shown}</p>}</ViewPresence>;

const shownText = (container: HTMLElement) => container.textContent;
const veil = (container: HTMLElement) => container.querySelector(".view-veil");
/** What each running animation changes, on which element: the view or its veil. */
const running = () =>
  played
    .filter((animation) => !animation.cancelled)
    .map((animation) => ({
      on: animation.element.classList.contains("view-veil") ? "veil" : "view",
      keyframes: animation.keyframes,
      fill: animation.options.fill,
    }));
async function finishAll() {
  await act(async () => {
    for (const animation of played.splice(0)) animation.finish();
  });
}

describe("a change of the root's view", () => {
  it("lets the old view leave under a growing veil, then the new one come out from under it, never fading the view itself", async () => {
    const { container, rerender } = render(views("splash"));
    // The first view is on screen as it is, uncovered and still.
    expect(played).toEqual([]);
    expect(veil(container)).toBeNull();

    act(() => rerender(views("auth")));
    expect(shownText(container)).toBe("splash");
    expect(running()).toEqual([
      { on: "view", keyframes: [{ transform: "scale(1)" }, { transform: "scale(1.01)" }], fill: "forwards" },
      { on: "veil", keyframes: [{ "--veil": 0 }, { "--veil": 1 }], fill: "forwards" },
    ]);
    expect(played.every((animation) => animation.options.duration === 220)).toBe(true);

    await finishAll();
    expect(shownText(container)).toBe("auth");
    expect(running()).toEqual([
      { on: "view", keyframes: [{ transform: "scale(0.99)" }, { transform: "scale(1)" }], fill: "backwards" },
      { on: "veil", keyframes: [{ "--veil": 1 }, { "--veil": 0 }], fill: "backwards" },
    ]);

    await finishAll();
    expect(shownText(container)).toBe("auth");
    expect(veil(container)).toBeNull();
    expect(played).toEqual([]);
  });

  it("fades the view itself where the page has no background of its own", async () => {
    document.documentElement.setAttribute("data-vibrancy", "true");
    const { container, rerender } = render(views("splash"));
    act(() => rerender(views("auth")));
    expect(veil(container)).toBeNull();
    expect(running().map((animation) => animation.keyframes)).toContainEqual([{ opacity: 1 }, { opacity: 0 }]);
    await finishAll();
    expect(running().map((animation) => animation.keyframes)).toContainEqual([{ opacity: 0 }, { opacity: 1 }]);
  });

  it("only fades when reduced motion is asked for", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(prefers-reduced-motion: reduce)" }));
    const { rerender } = render(views("splash"));
    act(() => rerender(views("auth")));
    expect(running()).toEqual([{ on: "veil", keyframes: [{ "--veil": 0 }, { "--veil": 1 }], fill: "forwards" }]);
  });

  it("sends a view that is still coming in away again for the one asked for after it", async () => {
    const { container, rerender } = render(views("splash"));
    act(() => rerender(views("auth")));
    await finishAll();
    act(() => rerender(views("shell")));
    // The coming view's animations stop, and it leaves as any shown view would.
    expect(played.filter((animation) => animation.cancelled)).toHaveLength(2);
    expect(running()[0]).toEqual({ on: "view", keyframes: [{ transform: "scale(1)" }, { transform: "scale(1.01)" }], fill: "forwards" });
    await finishAll();
    expect(shownText(container)).toBe("shell");
  });

  it("changes at once where the engine has no animations", () => {
    delete (Element.prototype as Partial<Element>).animate;
    const { container, rerender } = render(views("splash"));
    act(() => rerender(views("auth")));
    return vi.waitFor(() => {
      expect(shownText(container)).toBe("auth");
      expect(veil(container)).toBeNull();
    });
  });
});
