import type { Chunk } from "./chunks";

/** A page this many blocks or more away from every drawn block lets go of its messages. */
export const RELEASE_AWAY = 6;
/** A released page this near a drawn block takes its messages back, before it is drawn itself. */
export const RESTORE_NEAR = 2;

export interface ReleasePlan {
  /** Keys of the blocks whose pages let go of their messages. */
  release: string[];
  /** Keys of the blocks whose released pages take them back. */
  restore: string[];
}

/**
 * Which history pages to let go of and which to take back, by how many blocks lie between each
 * and the nearest drawn one: a page far from every drawn block holds no messages, a page near one
 * holds them before the reader gets there, and one in between stays as it is, so that a reader
 * moving to and fro does not pack and unpack the same page every frame. The newest block (the
 * first) is never let go of; a block kept drawn for a jump is always taken back.
 */
export function planRelease(blocks: readonly Pick<Chunk, "key" | "released">[], drawn: (key: string) => boolean, kept: string | null): ReleasePlan {
  const near: number[] = [];
  blocks.forEach((block, i) => {
    if (drawn(block.key)) near.push(i);
  });
  const plan: ReleasePlan = { release: [], restore: [] };
  blocks.forEach((block, i) => {
    if (i === 0) return;
    const released = block.released !== undefined;
    if (block.key === kept) {
      if (released) plan.restore.push(block.key);
      return;
    }
    if (near.length === 0) return;
    let away = Infinity;
    for (const n of near) away = Math.min(away, Math.abs(n - i));
    if (!released && away >= RELEASE_AWAY) plan.release.push(block.key);
    else if (released && away <= RESTORE_NEAR) plan.restore.push(block.key);
  });
  return plan;
}
