import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COMPANION_WAIT_MS, useCompanionsDue, type Companion } from "./use-companions-due";

const inFlight: Companion = { data: undefined, fetchStatus: "fetching", failureCount: 0 };
const arrived: Companion = { data: {}, fetchStatus: "idle", failureCount: 0 };
const refetching: Companion = { data: {}, fetchStatus: "fetching", failureCount: 0 };
const retrying: Companion = { data: undefined, fetchStatus: "fetching", failureCount: 1 };
const paused: Companion = { data: undefined, fetchStatus: "paused", failureCount: 0 };
const failed: Companion = { data: undefined, fetchStatus: "idle", failureCount: 3 };

describe("useCompanionsDue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: "the page not in yet", page: false, companions: [inFlight, inFlight], due: false },
    { name: "both on their first try", page: true, companions: [inFlight, arrived], due: true },
    { name: "both in", page: true, companions: [arrived, arrived], due: false },
    { name: "one read again over data it has", page: true, companions: [refetching, arrived], due: false },
    { name: "one failed once and retrying", page: true, companions: [retrying, arrived], due: false },
    { name: "one paused offline", page: true, companions: [paused, arrived], due: false },
    { name: "one failed", page: true, companions: [failed, arrived], due: false },
  ])("with $name: $due", ({ page, companions, due }) => {
    const { result } = renderHook(() => useCompanionsDue(page, companions));
    expect(result.current).toBe(due);
  });

  it("ends when the last one comes in, or after the wait however long they take", () => {
    const { result, rerender } = renderHook(({ companions }) => useCompanionsDue(true, companions), {
      initialProps: { companions: [inFlight, inFlight] },
    });
    act(() => vi.advanceTimersByTime(COMPANION_WAIT_MS / 2));
    rerender({ companions: [arrived, inFlight] });
    expect(result.current).toBe(true);
    rerender({ companions: [arrived, arrived] });
    expect(result.current).toBe(false);

    const slow = renderHook(() => useCompanionsDue(true, [inFlight]));
    act(() => vi.advanceTimersByTime(COMPANION_WAIT_MS - 1));
    expect(slow.result.current).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(slow.result.current).toBe(false);
  });
});
