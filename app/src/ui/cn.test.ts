import { describe, expect, it } from "vitest";
import { cn, type ClassPart } from "./cn";

describe("cn", () => {
  it.each<{ parts: ClassPart[]; out: string }>([
    { parts: [], out: "" },
    { parts: ["a"], out: "a" },
    { parts: ["a", false, null, undefined, "", "b"], out: "a b" },
    { parts: [false, "a"], out: "a" },
    // Nothing is merged: a repeated or conflicting class stays, in order.
    { parts: ["p-2", "a", "p-2", "p-4"], out: "p-2 a p-2 p-4" },
  ])("joins $parts into '$out'", ({ parts, out }) => {
    expect(cn(...parts)).toBe(out);
  });
});
