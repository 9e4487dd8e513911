import { describe, expect, it } from "vitest";
import { backoffDelay } from "./backoff";

describe("backoffDelay", () => {
  it.each([
    [0, 250, 500],
    [1, 500, 1000],
    [2, 1000, 2000],
    [3, 2000, 4000],
    [4, 4000, 8000],
    [5, 8000, 16000],
    [6, 15000, 30000],
    [7, 15000, 30000],
    [40, 15000, 30000],
  ])("attempt %i waits %i ms at the lowest draw and about %i at the highest", (attempt, low, high) => {
    expect(backoffDelay(attempt, () => 0)).toBe(low);
    expect(backoffDelay(attempt, () => 0.999999)).toBe(high);
  });

  it("rounds halves upward", () => {
    // 500 × (0.5 + 0.001 × 0.5) = 250.25 → 250; 500 × 0.501 = 250.5 → 251
    expect(backoffDelay(0, () => 0.001)).toBe(250);
    expect(backoffDelay(0, () => 0.002)).toBe(251);
  });
});
