import { useEffect } from "react";
import { releasePages, restorePages } from "@/cache";
import { services } from "@/lib/services";
import type { Chunk } from "./chunks";
import { planRelease } from "./page-release";
import type { ListWindow } from "./use-list-window";

/**
 * Keeps a long history's messages only near what is drawn (page-release): after each change of
 * the blocks or of which of them are drawn, pages far from the drawn ones are let go of and pages
 * coming near are taken back, by the cursors they were loaded with.
 */
export function usePageRelease(doriId: string, chunks: readonly Chunk[], pageParams: readonly unknown[] | undefined, list: ListWindow): void {
  const { draws, kept, far } = list;
  useEffect(() => {
    if (pageParams === undefined || pageParams.length !== chunks.length) return;
    const plan = planRelease(chunks, draws, kept);
    if (plan.release.length === 0 && plan.restore.length === 0) return;
    const index = new Map(chunks.map((chunk, i) => [chunk.key, i]));
    const cursors = (keys: string[]) => new Set(keys.map((key) => pageParams[index.get(key)!]));
    const { queryClient } = services();
    restorePages(queryClient, doriId, cursors(plan.restore));
    releasePages(queryClient, doriId, cursors(plan.release));
    // `draws` is new with every drawing; what it answers follows `far` and `kept`.
  }, [doriId, chunks, pageParams, kept, far]);
}
