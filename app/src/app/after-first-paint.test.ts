import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterFirstPaint } from "./after-first-paint";

// The engine's paint timing as the page sees it: whether it reports paints, the entries so far,
// and the observers waiting for the next one.
let supported: string[];
let entries: PerformanceEntry[];
let observers: (() => void)[];
let visibility: DocumentVisibilityState;

class FakeObserver {
  static get supportedEntryTypes() {
    return supported;
  }
  constructor(private readonly callback: () => void) {}
  observe() {
    observers.push(this.callback);
  }
  disconnect() {
    observers = observers.filter((callback) => callback !== this.callback);
  }
}

const paint = (name = "first-contentful-paint") => {
  entries.push({ name } as PerformanceEntry);
  for (const callback of observers) callback();
};

beforeEach(() => {
  vi.useFakeTimers();
  supported = ["paint", "mark"];
  entries = [];
  observers = [];
  visibility = "visible";
  vi.stubGlobal("PerformanceObserver", FakeObserver);
  vi.spyOn(performance, "getEntriesByName").mockImplementation((name) => entries.filter((entry) => entry.name === name));
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("afterFirstPaint", () => {
  it.each([
    ["the engine reports no paints", () => (supported = ["mark"])],
    ["the page is hidden and will not paint", () => (visibility = "hidden")],
    ["the first paint has already happened", () => paint()],
  ])("runs at once when %s", (_, arrange) => {
    arrange();
    const next = vi.fn();
    afterFirstPaint(next);
    expect(next).toHaveBeenCalledTimes(1);
  });

  it("runs in a task after the first contentful paint, not after other paints, and once", () => {
    const next = vi.fn();
    afterFirstPaint(next);
    paint("first-paint");
    vi.advanceTimersByTime(0);
    expect(next).not.toHaveBeenCalled();

    paint();
    expect(next).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(next).toHaveBeenCalledTimes(1);
    expect(observers).toEqual([]);

    paint();
    vi.advanceTimersByTime(5_000);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(next).toHaveBeenCalledTimes(1);
  });

  it("runs when the page is hidden while it waits", () => {
    const next = vi.fn();
    afterFirstPaint(next);
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(next).toHaveBeenCalledTimes(1);
  });

  it("runs after at most the given time when no paint comes", () => {
    const next = vi.fn();
    afterFirstPaint(next, 300);
    vi.advanceTimersByTime(299);
    expect(next).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(next).toHaveBeenCalledTimes(1);
  });
});
