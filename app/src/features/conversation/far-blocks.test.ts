import { describe, expect, it } from "vitest";
import { farAfter, farAmong, type BlockSighting } from "./far-blocks";

const seen = (key: string, intersecting: boolean, current = true): BlockSighting => ({ key, intersecting, current });

describe("farAfter", () => {
  it.each<[string, string[], BlockSighting[], string[]]>([
    ["a block going away turns far", [], [seen("a", false)], ["a"]],
    ["a far block coming near is far no more", ["a"], [seen("a", true)], []],
    ["a far block that came near and went away again stays far", ["a"], [seen("a", true), seen("a", false)], ["a"]],
    ["a block that went away and came back again stays near", [], [seen("a", false), seen("a", true)], []],
    ["a replaced element's report counts for nothing", ["a"], [seen("a", true, false), seen("a", false)], ["a"]],
    ["nor does one that comes after the new element's", [], [seen("a", true), seen("a", false, false)], []],
    ["each block on its own", ["a"], [seen("a", true), seen("b", false), seen("c", true)], ["b"]],
  ])("%s", (_name, before, sightings, after) => {
    expect([...farAfter(new Set(before), sightings)].sort()).toEqual(after);
  });

  it("answers the same set when nothing changed, so nothing is drawn again", () => {
    const before = new Set(["a"]);
    expect(farAfter(before, [seen("a", false), seen("b", true), seen("a", true, false)])).toBe(before);
  });
});

describe("farAmong", () => {
  it.each<[string, string[], string[], string[]]>([
    ["a block that left the list is far no more", ["a", "b"], ["b", "c"], ["b"]],
    ["blocks still in the list stay far", ["a", "b"], ["a", "b", "c"], ["a", "b"]],
    ["nothing far, nothing to forget", [], ["a"], []],
  ])("%s", (_name, before, present, after) => {
    expect([...farAmong(new Set(before), new Set(present))].sort()).toEqual(after);
  });

  it("answers the same set when every far block is still there, so nothing is drawn again", () => {
    const before = new Set(["a"]);
    expect(farAmong(before, new Set(["a", "b"]))).toBe(before);
  });
});
