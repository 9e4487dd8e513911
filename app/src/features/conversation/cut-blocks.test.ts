import { afterEach, describe, expect, it } from "vitest";
import { msg } from "@/cache/cache-fixture";
import { NEWEST_CHUNK, type Chunk } from "./chunks";
import { cutFromNewest, farCutHeight } from "./cut-blocks";

/** A block of the fixture chat's messages `ns`, newest first. */
const block = (key: string, ns: number[]): Chunk => ({
  key,
  items: ns.map((n) => ({ row: { key: `m${n}`, message: msg(n), outbox: false } as never, flags: { startsDay: false, sameAsOlder: true, sameAsNewer: true } })),
  released: undefined,
  source: { rows: [], newer: undefined, older: undefined },
});
const range = (from: number, to: number) => Array.from({ length: from - to + 1 }, (_, i) => from - i);
const keysOf = (cuts: ReturnType<typeof cutFromNewest>) => cuts.map((cut) => [cut.key, cut.oldest.key, cut.boundary.key]);

describe("blocks cut off the newest one", () => {
  it.each([
    {
      name: "the newest block's older rows in a block of their own",
      before: [block(NEWEST_CHUNK, range(151, 1)), block("page:old", [0])],
      after: [block(NEWEST_CHUNK, range(160, 51)), block("page:51", range(50, 1)), block("page:old", [0])],
      cuts: [["page:51", "m1", "m51"]],
    },
    {
      name: "not an older page read from the server",
      before: [block(NEWEST_CHUNK, range(151, 100))],
      after: [block(NEWEST_CHUNK, range(151, 100)), block("page:100", range(99, 50))],
      cuts: [],
    },
    {
      name: "not a block the list had before",
      before: [block(NEWEST_CHUNK, range(151, 1)), block("page:51", range(50, 40))],
      after: [block(NEWEST_CHUNK, range(151, 51)), block("page:51", range(50, 1))],
      cuts: [],
    },
    { name: "not the whole of the newest block", before: [block(NEWEST_CHUNK, range(50, 1))], after: [block(NEWEST_CHUNK, range(60, 51)), block("page:51", range(50, 1))], cuts: [] },
    { name: "nothing while the list had no rows", before: [], after: [block(NEWEST_CHUNK, [2]), block("page:1", [1])], cuts: [] },
  ])("$name", ({ before, after, cuts }) => {
    expect(keysOf(cutFromNewest(before, after))).toEqual(cuts);
  });
});

describe("the height of a cut far from the view", () => {
  afterEach(() => document.body.replaceChildren());

  /** Rows whose message elements stand at these tops, and a scroller whose view starts at 0. */
  function laidOut(tops: Record<number, number>) {
    for (const [n, top] of Object.entries(tops)) {
      const element = document.createElement("div");
      element.id = `msg-${msg(Number(n)).id}`;
      element.getBoundingClientRect = () => ({ top }) as DOMRect;
      document.body.append(element);
    }
    const scroller = document.createElement("div");
    scroller.getBoundingClientRect = () => ({ top: 0 }) as DOMRect;
    return scroller;
  }
  const [cut] = cutFromNewest([block(NEWEST_CHUNK, range(151, 1))], [block(NEWEST_CHUNK, range(151, 51)), block("page:51", range(50, 1))]);

  it.each<{ name: string; tops: Record<number, number>; height: number | undefined }>([
    { name: "is where its rows stand when they end beyond the margin", tops: { 1: -5000, 51: -2000 }, height: 3000 },
    { name: "is none when they reach into the margin", tops: { 1: -5000, 51: -1500 }, height: undefined },
    { name: "is none when a row is not in the document", tops: { 51: -2000 }, height: undefined },
  ])("$name", ({ tops, height }) => {
    expect(farCutHeight(cut!, laidOut(tops), 1600)).toBe(height);
  });
});
