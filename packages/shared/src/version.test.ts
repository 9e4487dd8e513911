import { describe, expect, it } from "vitest";
import { compareVersions } from "./version";

describe("compareVersions", () => {
  it.each([
    ["0.10.0", "0.9.3", 1],
    ["1.0", "1.0.0", 0],
    ["1.0.0-beta", "1.0.0", 0],
    ["0.2.9", "0.3.0", -1],
    ["0.3.0", "0.3.0", 0],
    ["1.2.3.4", "1.2.3", 1],
    ["", "0.0.0", 0],
    ["v1.0", "0.9", -1],
    ["2", "10", -1],
    ["1.-1", "1.0", -1],
    ["1.2rc", "1.2", 0],
  ])("%j against %j gives %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(-expected || 0);
  });
});
