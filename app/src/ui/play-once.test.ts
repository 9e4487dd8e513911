import { afterEach, describe, expect, it, vi } from "vitest";
import { playOnce } from "./play-once";

// jsdom has no animations: a stand-in records what the page asks of the engine.
function fakeAnimation() {
  const target = new EventTarget();
  return Object.assign(target, { effect: {} as AnimationEffect | null, timeline: {} as AnimationTimeline | null });
}

afterEach(() => {
  delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
});

describe("playOnce", () => {
  it.each(["finish", "cancel"])("takes the effect and the timeline away once the animation's %s comes", (ending) => {
    const animation = fakeAnimation();
    const animate = vi.fn(() => animation as unknown as Animation);
    Object.defineProperty(HTMLElement.prototype, "animate", { value: animate, configurable: true });
    const element = document.createElement("div");
    expect(playOnce(element, [{ opacity: 0 }, { opacity: 1 }], { duration: 240, fill: "forwards" })).toBe(animation);
    // Nothing is held after the end, whatever the caller asked.
    expect(animate).toHaveBeenCalledWith([{ opacity: 0 }, { opacity: 1 }], { duration: 240, fill: "none" });
    expect(animation.effect).not.toBeNull();
    expect(animation.timeline).not.toBeNull();
    animation.dispatchEvent(new Event(ending));
    expect(animation.effect).toBeNull();
    expect(animation.timeline).toBeNull();
  });

  it("still lets go of the element where the engine refuses to change the timeline", () => {
    // The listeners are called here directly, so that whatever they throw reaches the test.
    const listeners: (() => void)[] = [];
    const animation = { effect: {} as AnimationEffect | null, addEventListener: (_: string, listener: () => void) => listeners.push(listener) };
    Object.defineProperty(animation, "timeline", { get: () => document.timeline, configurable: true });
    Object.defineProperty(HTMLElement.prototype, "animate", { value: () => animation, configurable: true });
    playOnce(document.createElement("div"), [{ opacity: 0 }], { duration: 1 });
    expect(() => listeners[0]!()).not.toThrow();
    expect(animation.effect).toBeNull();
  });

  it("does nothing where the engine has no script animations", () => {
    expect(playOnce(document.createElement("div"), [{ opacity: 0 }], { duration: 1 })).toBeUndefined();
  });
});
