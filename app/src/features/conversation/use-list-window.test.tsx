import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useListWindow } from "./use-list-window";

// The engine's two observers, reduced to what the list window asks of them: the test reports
// a block's size and whether it is near, as the engine would after a layout.
class FakeObserver<Entry> {
  constructor(readonly report: (entries: Partial<Entry>[]) => void) {}
  observe() {}
  unobserve() {}
  disconnect() {}
}

const made: { near?: FakeObserver<IntersectionObserverEntry>; size?: FakeObserver<ResizeObserverEntry> } = {};

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", function (report: (entries: Partial<IntersectionObserverEntry>[]) => void) {
    return (made.near = new FakeObserver(report));
  });
  vi.stubGlobal("ResizeObserver", function (report: (entries: Partial<ResizeObserverEntry>[]) => void) {
    return (made.size = new FakeObserver(report));
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function openList() {
  const scroller = { current: document.createElement("div") };
  const away = { current: false };
  const list = renderHook(() => useListWindow(scroller, away));
  /** A block's element as the list draws it, measured and then gone far from the view. */
  const drawFar = (key: string, height: number) => {
    const element = document.createElement("div");
    act(() => list.result.current.track(key)(element));
    act(() => made.size!.report([{ target: element, contentRect: { height } as DOMRectReadOnly }]));
    act(() => made.near!.report([{ target: element, isIntersecting: false }]));
    return element;
  };
  return { list, drawFar };
}

describe("the list window", () => {
  it("stands a far block as an empty box of its height", () => {
    const { list, drawFar } = openList();
    drawFar("page:a", 640);
    expect(list.result.current.far.has("page:a")).toBe(true);
    expect(list.result.current.draws("page:a")).toBe(false);
    expect(list.result.current.heightOf("page:a")).toBe(640);
  });

  it("forgets the blocks that left the list and keeps the others", () => {
    const { list, drawFar } = openList();
    const gone = drawFar("page:a", 640);
    drawFar("page:b", 480);
    const trackOfB = list.result.current.track("page:b");
    act(() => list.result.current.track("page:a")(null));
    gone.remove();

    act(() => list.result.current.keepOnly(new Set(["page:b"])));

    const now = list.result.current;
    expect([...now.far]).toEqual(["page:b"]);
    expect(now.heightOf("page:a")).toBeUndefined();
    expect(now.heightOf("page:b")).toBe(480);
    // A page read again under the same key is drawn whole until it is measured anew.
    expect(now.draws("page:a")).toBe(true);
    expect(now.track("page:b")).toBe(trackOfB);
  });

  it.each([
    { name: "stays an empty box while the observer finds it far", near: false, drawn: false },
    { name: "is drawn once the observer finds it near", near: true, drawn: true },
  ])("a block presumed far $name", ({ near, drawn }) => {
    const { list } = openList();
    act(() => list.result.current.presumeFar("page:cut", 1900));
    expect(list.result.current.draws("page:cut")).toBe(false);
    expect(list.result.current.heightOf("page:cut")).toBe(1900);

    const box = document.createElement("div");
    act(() => list.result.current.track("page:cut")(box));
    act(() => made.near!.report([{ target: box, isIntersecting: near }]));
    expect(list.result.current.draws("page:cut")).toBe(drawn);
    expect(list.result.current.far.has("page:cut")).toBe(!drawn);
  });

  it("presumes nothing of a block it has measured, and forgets a presumed one that left", () => {
    const { list, drawFar } = openList();
    const element = drawFar("page:a", 640);
    act(() => made.near!.report([{ target: element, isIntersecting: true }]));
    act(() => list.result.current.presumeFar("page:a", 10));
    expect(list.result.current.draws("page:a")).toBe(true);
    expect(list.result.current.heightOf("page:a")).toBe(640);

    act(() => list.result.current.presumeFar("page:cut", 1900));
    act(() => list.result.current.keepOnly(new Set(["page:a"])));
    expect(list.result.current.heightOf("page:cut")).toBeUndefined();
    expect(list.result.current.draws("page:cut")).toBe(true);
  });
});
