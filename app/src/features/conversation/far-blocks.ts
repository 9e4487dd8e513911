/** What the intersection observer reported of one block's element. */
export interface BlockSighting {
  key: string;
  intersecting: boolean;
  /** Whether the element is still the one drawn for its block, not one already replaced. */
  current: boolean;
}

/**
 * The blocks far from the visible part after a batch of the observer's reports, or `previous`
 * itself when nothing changed. A batch can hold several reports for one block (it came near and
 * went away again, or its element was replaced and the new one reported at once): the last
 * report of the block's current element is its state. Judging each report against the set before
 * the batch instead left a block that came and went marked near, drawn far away for good.
 */
export function farAfter(previous: ReadonlySet<string>, sightings: readonly BlockSighting[]): ReadonlySet<string> {
  const latest = new Map<string, boolean>();
  for (const sighting of sightings) if (sighting.current) latest.set(sighting.key, sighting.intersecting);
  let next: Set<string> | null = null;
  for (const [key, intersecting] of latest) {
    if (intersecting !== previous.has(key)) continue;
    next ??= new Set(previous);
    if (intersecting) next.delete(key);
    else next.add(key);
  }
  return next ?? previous;
}

/**
 * The far blocks that are still in the list, or `previous` itself when all are. A block that
 * leaves the list (its page dropped from the history) is no longer observed, so nothing else
 * would ever take its key out.
 */
export function farAmong(previous: ReadonlySet<string>, present: ReadonlySet<string>): ReadonlySet<string> {
  let next: Set<string> | null = null;
  for (const key of previous) {
    if (present.has(key)) continue;
    next ??= new Set(previous);
    next.delete(key);
  }
  return next ?? previous;
}
