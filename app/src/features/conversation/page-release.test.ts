import { describe, expect, it } from "vitest";
import { msg } from "@/cache/cache-fixture";
import type { ReleasedPage } from "@/cache";
import { planRelease, RELEASE_AWAY } from "./page-release";

const RELEASED: ReleasedPage = { count: 50, newest: msg(2), oldest: msg(1), packed: new Uint8Array() };

/** Twenty blocks, newest first; `released` and `drawn` by index. */
function blocks(released: number[]) {
  return Array.from({ length: 20 }, (_, i) => ({ key: `b${i}`, released: released.includes(i) ? RELEASED : undefined }));
}
const drawnAt = (indices: number[]) => (key: string) => indices.includes(Number(key.slice(1)));
const at = (keys: string[]) => keys.map((key) => Number(key.slice(1)));

describe("which history pages let go of their messages", () => {
  it.each([
    {
      name: "reading the newest blocks: every page from six blocks away is let go of",
      released: [],
      drawn: [0, 1],
      kept: null,
      release: Array.from({ length: 20 - 1 - RELEASE_AWAY }, (_, i) => i + 1 + RELEASE_AWAY),
      restore: [],
    },
    {
      name: "paged to the top: the pages below go, but never the newest",
      released: [],
      drawn: [18, 19],
      kept: null,
      release: Array.from({ length: 12 }, (_, i) => i + 1),
      restore: [],
    },
    {
      name: "scrolling back down: released pages near the drawn ones come back, those between stay as they are",
      released: [3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
      drawn: [13, 14],
      kept: null,
      release: [1, 2],
      restore: [11, 12],
    },
    {
      name: "a block kept drawn for a jump comes back wherever it is, and is not let go of",
      released: [3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
      drawn: [0],
      kept: "b9",
      release: [13, 14, 15, 16, 17, 18, 19],
      restore: [9],
    },
    { name: "nothing drawn yet: nothing changes", released: [5], drawn: [], kept: null, release: [], restore: [] },
  ])("$name", ({ released, drawn, kept, release, restore }) => {
    const plan = planRelease(blocks(released), drawnAt(drawn), kept);
    expect(at(plan.release)).toEqual(release);
    expect(at(plan.restore)).toEqual(restore);
  });

});
