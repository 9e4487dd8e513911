import { act } from "@testing-library/react";
import { vi } from "vitest";

/**
 * A `matchMedia` whose answers the test sets: min-width queries follow `width`, any other query
 * its entry in `flags`. Changing either notifies the lists that may have changed.
 */
export function fakeMedia(initial: { width?: number; flags?: Record<string, boolean> } = {}) {
  let width = initial.width ?? 1280;
  const flags: Record<string, boolean> = { ...initial.flags };
  const lists = new Map<string, Set<() => void>>();
  const matches = (query: string) => {
    const minWidth = /^\(min-width:\s*(\d+)px\)$/.exec(query);
    return minWidth ? width >= Number(minWidth[1]) : (flags[query] ?? false);
  };
  const notify = () => act(() => lists.forEach((listeners) => listeners.forEach((fn) => fn())));
  vi.stubGlobal("matchMedia", (query: string) => {
    const listeners = lists.get(query) ?? new Set<() => void>();
    lists.set(query, listeners);
    return {
      media: query,
      get matches() {
        return matches(query);
      },
      addEventListener: (_: string, fn: () => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
    };
  });
  return {
    resize(next: number) {
      width = next;
      notify();
    },
    set(query: string, value: boolean) {
      flags[query] = value;
      notify();
    },
  };
}
