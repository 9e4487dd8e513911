import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDebounced } from "./useDebounced";
import { useIsCompact, useIsDesktop, useMediaQuery } from "./useMediaQuery";
import { useNow } from "./useNow";
import { useThrottled } from "./useThrottled";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useDebounced", () => {
  beforeEach(() => vi.useFakeTimers());

  it("starts with the first value and yields nothing newer while changes keep coming", () => {
    const { result, rerender } = renderHook(({ v }) => useDebounced(v), { initialProps: { v: 0 } });
    expect(result.current).toBe(0);
    for (let v = 1; v <= 10; v++) {
      act(() => vi.advanceTimersByTime(100));
      rerender({ v });
      expect(result.current).toBe(0);
    }
    act(() => vi.advanceTimersByTime(299));
    expect(result.current).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(10);
  });

  it("restarts the wait when the delay changes", () => {
    const { result, rerender } = renderHook(({ v, ms }) => useDebounced(v, ms), { initialProps: { v: "a", ms: 300 } });
    rerender({ v: "b", ms: 300 });
    act(() => vi.advanceTimersByTime(200));
    rerender({ v: "b", ms: 500 });
    act(() => vi.advanceTimersByTime(499));
    expect(result.current).toBe("a");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe("b");
  });
});

describe("useThrottled", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));

  const mount = (urgent?: (next: number, taken: number) => boolean) =>
    renderHook(({ v }) => useThrottled(v, 100, urgent), { initialProps: { v: 0 } });

  it("takes a change after a quiet spell at once, in the same render", () => {
    const { result, rerender } = mount();
    rerender({ v: 1 });
    expect(result.current).toBe(1);
    act(() => vi.advanceTimersByTime(100));
    rerender({ v: 2 });
    expect(result.current).toBe(2);
  });

  it("holds the changes that follow within the spell and takes the last of them at its end, once", () => {
    let renders = 0;
    const { result, rerender } = renderHook(({ v }) => {
      renders++;
      return useThrottled(v, 100);
    }, { initialProps: { v: 0 } });
    rerender({ v: 1 });
    for (let v = 2; v <= 5; v++) {
      act(() => vi.advanceTimersByTime(20));
      rerender({ v });
      expect(result.current).toBe(1);
    }
    const before = renders;
    act(() => vi.advanceTimersByTime(19));
    expect(result.current).toBe(1);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(5);
    expect(renders).toBe(before + 1);
    act(() => vi.advanceTimersByTime(1_000));
    expect(renders).toBe(before + 1);
  });

  it("draws at most once per spell while changes keep coming, and nothing is lost at the end", () => {
    const { result, rerender } = mount();
    const taken: number[] = [];
    for (let v = 1; v <= 50; v++) {
      rerender({ v });
      if (taken.at(-1) !== result.current) taken.push(result.current);
      act(() => vi.advanceTimersByTime(10));
      if (taken.at(-1) !== result.current) taken.push(result.current);
    }
    act(() => vi.advanceTimersByTime(100));
    expect(result.current).toBe(50);
    // 500 ms of changes every 10 ms: the first at once, then one at the end of each spell.
    expect(taken.length).toBeLessThanOrEqual(7);
  });

  it("takes an urgent change at once, with whatever was held before it", () => {
    const { result, rerender } = mount((next) => next % 10 === 0);
    rerender({ v: 1 });
    rerender({ v: 2 });
    expect(result.current).toBe(1);
    rerender({ v: 10 });
    expect(result.current).toBe(10);
  });

  it("ends the spell at the same moment for every list, so one message draws them together", () => {
    const first = mount();
    act(() => vi.advanceTimersByTime(30));
    const second = mount();
    first.rerender({ v: 1 });
    second.rerender({ v: 1 });
    first.rerender({ v: 2 });
    act(() => vi.advanceTimersByTime(40));
    second.rerender({ v: 2 });
    expect([first.result.current, second.result.current]).toEqual([1, 1]);
    act(() => vi.advanceTimersByTime(29));
    expect([first.result.current, second.result.current]).toEqual([1, 1]);
    act(() => vi.advanceTimersByTime(1));
    expect([first.result.current, second.result.current]).toEqual([2, 2]);
  });

  it("leaves no timer behind when unmounted with a change held", () => {
    const { rerender, unmount } = mount();
    rerender({ v: 1 });
    rerender({ v: 2 });
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("useNow", () => {
  it("reads the time at mount and again once per interval", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useNow();
    });
    expect(result.current).toBe(1_000_000);
    const before = renders;
    act(() => vi.advanceTimersByTime(59_999));
    expect(result.current).toBe(1_000_000);
    expect(renders).toBe(before);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(1_060_000);
  });

  it("uses the caller's interval", () => {
    vi.useFakeTimers({ now: 0 });
    const { result } = renderHook(() => useNow(1000));
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toBe(1000);
  });
});

describe("useMediaQuery", () => {
  // A matchMedia over a settable width, enough for min-width queries.
  function fakeWidth(initial: number) {
    let width = initial;
    const lists = new Set<{ query: string; listeners: Set<() => void> }>();
    const matches = (query: string) => width >= Number(/min-width:\s*(\d+)px/.exec(query)![1]);
    vi.stubGlobal("matchMedia", (query: string) => {
      const entry = { query, listeners: new Set<() => void>() };
      lists.add(entry);
      return {
        get matches() {
          return matches(query);
        },
        addEventListener: (_: string, fn: () => void) => entry.listeners.add(fn),
        removeEventListener: (_: string, fn: () => void) => entry.listeners.delete(fn),
      };
    });
    return {
      resize(next: number) {
        width = next;
        act(() => lists.forEach((l) => l.listeners.forEach((fn) => fn())));
      },
      listenerCount: () => [...lists].reduce((n, l) => n + l.listeners.size, 0),
    };
  }
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    { width: 639, compact: true, desktop: false },
    { width: 640, compact: false, desktop: false },
    { width: 1023, compact: false, desktop: false },
    { width: 1024, compact: false, desktop: true },
  ])("at $width px compact is $compact and desktop $desktop", ({ width, compact, desktop }) => {
    fakeWidth(width);
    expect(renderHook(() => useIsCompact()).result.current).toBe(compact);
    expect(renderHook(() => useIsDesktop()).result.current).toBe(desktop);
  });

  it("follows change events and stops listening on unmount", () => {
    const screen = fakeWidth(500);
    const { result, unmount } = renderHook(() => useMediaQuery("(min-width: 640px)"));
    expect(result.current).toBe(false);
    screen.resize(800);
    expect(result.current).toBe(true);
    unmount();
    expect(screen.listenerCount()).toBe(0);
  });
});
