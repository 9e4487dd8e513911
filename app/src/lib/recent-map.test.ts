import { describe, expect, it } from "vitest";
import { RecentMap } from "./recent-map";

type Step = ["set", string] | ["get", string] | ["has", string] | ["delete", string];

/** Runs the steps on a map of three, each `set` storing the key's upper case; what is left. */
function after(steps: Step[]): Record<string, string | undefined> {
  const map = new RecentMap<string, string>(3);
  for (const [op, key] of steps) {
    if (op === "set") map.set(key, key.toUpperCase());
    else if (op === "get") map.get(key);
    else if (op === "has") map.has(key);
    else map.delete(key);
  }
  expect(map.size).toBeLessThanOrEqual(3);
  return Object.fromEntries(["a", "b", "c", "d", "e"].map((key) => [key, map.get(key)]).filter(([, value]) => value !== undefined));
}

describe("RecentMap", () => {
  it.each<[string, Step[], Record<string, string>]>([
    ["keeps what fits", [["set", "a"], ["set", "b"]], { a: "A", b: "B" }],
    ["drops the oldest past the limit", [["set", "a"], ["set", "b"], ["set", "c"], ["set", "d"]], { b: "B", c: "C", d: "D" }],
    ["a read makes a key the newest", [["set", "a"], ["set", "b"], ["set", "c"], ["get", "a"], ["set", "d"]], { a: "A", c: "C", d: "D" }],
    ["so does asking whether it is there", [["set", "a"], ["set", "b"], ["set", "c"], ["has", "a"], ["set", "d"]], { a: "A", c: "C", d: "D" }],
    ["a write of a known key drops nothing", [["set", "a"], ["set", "b"], ["set", "c"], ["set", "a"]], { a: "A", b: "B", c: "C" }],
    ["a deleted key leaves room", [["set", "a"], ["set", "b"], ["set", "c"], ["delete", "b"], ["set", "d"]], { a: "A", c: "C", d: "D" }],
    ["reading a missing key changes nothing", [["set", "a"], ["get", "e"], ["set", "b"], ["set", "c"], ["set", "d"]], { b: "B", c: "C", d: "D" }],
  ])("%s", (_name, steps, left) => {
    expect(after(steps)).toEqual(left);
  });

  it("refuses a limit with no room", () => {
    expect(() => new RecentMap(0)).toThrow(RangeError);
  });
});
