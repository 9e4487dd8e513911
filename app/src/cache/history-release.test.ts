import { describe, expect, it } from "vitest";
import { DORI, freshClient, msg, page, withHistory } from "./cache-fixture";
import { pageItems, RELEASED_KEPT, releasePages, restorePages } from "./history-release";
import { keys, type CachedHistory } from "./keys";
import { patchMessage, upsertMessage } from "./mutations";

const cursorOf = (n: number) => msg(n).id;
const history = (client: ReturnType<typeof freshClient>) => client.getQueryData<CachedHistory>(keys.messages(DORI))!;

/** Three pages of three, newest first: 9–7, 6–4, 3–1, loaded with the cursors null, 7 and 4. */
function threePages() {
  const client = freshClient();
  const pages = [page([9, 8, 7], cursorOf(7)), page([6, 5, 4], cursorOf(4)), page([3, 2, 1])];
  withHistory(client, pages);
  return { client, pages };
}

describe("releasing history pages", () => {
  it("lets go of the named pages' messages, keeping their ends and count, and takes them back unchanged", () => {
    const { client, pages } = threePages();
    releasePages(client, DORI, new Set([cursorOf(7), cursorOf(4)]));
    const [newest, middle, oldest] = history(client).pages;
    expect(newest).toBe(pages[0]);
    for (const [released, original] of [[middle!, pages[1]!], [oldest!, pages[2]!]] as const) {
      expect(released.items).toEqual([]);
      expect(released.nextCursor).toBe(original.nextCursor);
      expect(released.released).toMatchObject({ count: 3, newest: original.items[0], oldest: original.items[2] });
      expect(pageItems(released)).toEqual(original.items);
    }
    // A page is named by the cursor it was loaded with: the middle one by the newest page's end.
    restorePages(client, DORI, new Set([cursorOf(7)]));
    expect(history(client).pages.map((p) => p.released?.count ?? "loaded")).toEqual(["loaded", "loaded", 3]);
    restorePages(client, DORI, new Set([cursorOf(4)]));
    expect(history(client).pages).toEqual(pages);
  });

  it("never lets go of the newest page, and leaves the cache alone when nothing changes", () => {
    const { client } = threePages();
    const before = history(client);
    releasePages(client, DORI, new Set([null]));
    releasePages(client, DORI, new Set([]));
    restorePages(client, DORI, new Set([cursorOf(7)]));
    expect(history(client)).toBe(before);
  });

  it.each([
    { name: "an edit through upsertMessage", change: (client: ReturnType<typeof freshClient>) => upsertMessage(client, msg(5, { body: "изменено" })) },
    { name: "a field laid over by patchMessage", change: (client: ReturnType<typeof freshClient>) => patchMessage(client, DORI, msg(5).id, { body: "изменено" }) },
  ])("takes back the released page holding a changed message, so the change is not lost: $name", ({ change }) => {
    const { client } = threePages();
    releasePages(client, DORI, new Set([cursorOf(7), cursorOf(4)]));
    change(client);
    const [, middle, oldest] = history(client).pages;
    expect(middle!.released).toBeUndefined();
    expect(middle!.items.map((m) => m.body)).toEqual(["m6", "изменено", "m4"]);
    // The page that does not hold it stays released.
    expect(oldest!.released?.count).toBe(3);
  });

  it("puts a new message into the newest page while older ones are released", () => {
    const { client } = threePages();
    releasePages(client, DORI, new Set([cursorOf(7)]));
    upsertMessage(client, msg(10));
    const [newest, middle] = history(client).pages;
    expect(newest!.items.map((m) => m.body)).toEqual(["m10", "m9", "m8", "m7"]);
    expect(middle!.released?.count).toBe(3);
  });

  describe("a long run of released pages at the old end", () => {
    const count = RELEASED_KEPT + 4;
    /** `count` pages of two, newest first, each loaded with the cursor the one before it named. */
    function longHistory() {
      const client = freshClient();
      const pages = Array.from({ length: count }, (_, i) => {
        const newest = 2 * (count - i);
        return page([newest, newest - 1], i === count - 1 ? null : cursorOf(newest - 1));
      });
      withHistory(client, pages);
      return { client, pages, params: history(client).pageParams };
    }

    it.each([
      { name: "all but the newest released: the oldest past the limit go", release: (i: number) => i > 0, length: 1 + RELEASED_KEPT },
      { name: "exactly the limit released at the old end: all stay", release: (i: number) => i >= count - RELEASED_KEPT, length: count },
      { name: "the oldest page still loaded: nothing goes", release: (i: number) => i > 0 && i < count - 1, length: count },
    ])("$name", ({ release, length }) => {
      const { client, pages, params } = longHistory();
      releasePages(client, DORI, new Set(params.filter((_, i) => release(i))));
      const after = history(client);
      expect(after.pages).toHaveLength(length);
      expect(after.pageParams).toEqual(params.slice(0, length));
      // The last page kept still leads to the first one dropped, so scrolling back reads it again.
      expect(after.pages.at(-1)!.nextCursor).toBe(pages[length - 1]!.nextCursor);
      if (length < count) expect(after.pages.at(-1)!.nextCursor).toBe(params[length]);
      expect(after.pages.slice(1).every((p) => p.released !== undefined)).toBe(release(1) && release(length - 1));
    });
  });
});
