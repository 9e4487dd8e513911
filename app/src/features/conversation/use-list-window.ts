import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { NEWEST_CHUNK } from "./chunks";
import { farAfter, farAmong } from "./far-blocks";

/** Blocks this far above or below the visible part keep their rows drawn. */
export const DRAWN_MARGIN_PX = 1600;
const DRAWN_MARGIN = `${DRAWN_MARGIN_PX}px 0px ${DRAWN_MARGIN_PX}px 0px`;
/** The block under the newest rows that holds the typing bubble. */
export const TYPING_BLOCK = "typing";

export interface ListWindow {
  /** Whether the block draws its rows; otherwise it keeps their last measured height, empty. */
  draws(key: string): boolean;
  heightOf(key: string): number | undefined;
  /** The ref to put on a block's element; one function per key while the key is in the list. */
  track(key: string): (element: HTMLElement | null) => void;
  /**
   * Forgets what it knew of the history blocks not among these keys (their heights, refs and
   * distance). A chat left open makes new blocks without end while its oldest pages are dropped.
   */
  keepOnly(keys: ReadonlySet<string>): void;
  /** Draws the block until it comes near the visible part, for a row about to be scrolled to. */
  keepDrawn(key: string): void;
  /**
   * Takes a block not drawn yet as far, standing at this height, until the observer has seen it:
   * a block whose rows the list has just laid out elsewhere, far from the visible part, need not
   * be built only to be found far. One that is near after all is drawn a frame later.
   */
  presumeFar(key: string, height: number): void;
  /** The block kept drawn, if any. */
  kept: string | null;
  /** The blocks far from the visible part; a new set whenever it changes. */
  far: ReadonlySet<string>;
}

/**
 * Draws only the history blocks near what is visible: a long history would otherwise keep every
 * message it ever loaded in the document, and lay them all out again on each change. A block far
 * away stands as an empty box of its measured height, so nothing moves when it is swapped.
 *
 * The list is a reversed column: its scroll offset counts from the bottom, so a block growing
 * above the visible part moves nothing, while one growing below it (a new message, the typing
 * bubble) would push the rows being read upwards. While the reader is away from the bottom, such
 * growth is taken back out of the offset before the frame is painted; the engine's own scroll
 * anchoring is switched off on the container so the two never both correct.
 */
export function useListWindow(scroller: RefObject<HTMLElement>, awayFromBottom: RefObject<boolean>): ListWindow {
  const [far, setFar] = useState<ReadonlySet<string>>(() => new Set());
  const [kept, setKept] = useState<string | null>(null);
  const keptRef = useRef<string | null>(null);
  const heights = useRef(new Map<string, number>());
  const elements = useRef(new Set<HTMLElement>());
  const refs = useRef(new Map<string, (element: HTMLElement | null) => void>());
  const observers = useRef<{ near: IntersectionObserver; size: ResizeObserver } | null>(null);

  useLayoutEffect(() => {
    const root = scroller.current;
    if (!root || typeof IntersectionObserver === "undefined" || typeof ResizeObserver === "undefined") return;
    const near = new IntersectionObserver(
      (entries) => {
        const sightings = entries.map((entry) => ({
          key: (entry.target as HTMLElement).dataset.block!,
          intersecting: entry.isIntersecting,
          current: elements.current.has(entry.target as HTMLElement),
        }));
        setFar((previous) => farAfter(previous, sightings));
        if (sightings.some((s) => s.current && s.intersecting && s.key === keptRef.current)) {
          keptRef.current = null;
          setKept(null);
        }
      },
      { root, rootMargin: DRAWN_MARGIN },
    );
    const size = new ResizeObserver((entries) => {
      const viewBottom = root.getBoundingClientRect().bottom;
      let shift = 0;
      for (const entry of entries) {
        const element = entry.target as HTMLElement;
        const key = element.dataset.block!;
        const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
        const before = heights.current.get(key);
        heights.current.set(key, height);
        if (before === undefined || before === height || !awayFromBottom.current) continue;
        const delta = height - before;
        const below = key === NEWEST_CHUNK || key === TYPING_BLOCK || element.getBoundingClientRect().top + delta >= viewBottom - 1;
        if (below) shift += delta;
      }
      if (shift !== 0) root.scrollTop -= shift;
    });
    observers.current = { near, size };
    for (const element of elements.current) {
      near.observe(element);
      size.observe(element);
    }
    return () => {
      near.disconnect();
      size.disconnect();
      observers.current = null;
    };
  }, [scroller, awayFromBottom]);

  const track = useCallback((key: string) => {
    let ref = refs.current.get(key);
    if (ref === undefined) {
      let current: HTMLElement | null = null;
      ref = (element) => {
        if (current !== null) {
          elements.current.delete(current);
          observers.current?.near.unobserve(current);
          observers.current?.size.unobserve(current);
        }
        current = element;
        if (element === null) return;
        element.dataset.block = key;
        elements.current.add(element);
        observers.current?.near.observe(element);
        observers.current?.size.observe(element);
      };
      refs.current.set(key, ref);
    }
    return ref;
  }, []);

  const keepOnly = useCallback((keys: ReadonlySet<string>) => {
    const gone = (key: string) => key !== TYPING_BLOCK && !keys.has(key);
    for (const key of [...refs.current.keys(), ...heights.current.keys()].filter(gone)) {
      refs.current.delete(key);
      heights.current.delete(key);
    }
    setFar((previous) => farAmong(previous, keys));
  }, []);

  const keepDrawn = useCallback((key: string) => {
    keptRef.current = key;
    setKept(key);
  }, []);

  // Called while the list renders: the far set is its own state, so React renders the list again
  // with the block far before anything of it is drawn.
  const presumeFar = useCallback((key: string, height: number) => {
    if (heights.current.has(key)) return;
    heights.current.set(key, height);
    setFar((previous) => (previous.has(key) ? previous : new Set([...previous, key])));
  }, []);

  return {
    draws: (key) => !far.has(key) || kept === key || !heights.current.has(key),
    heightOf: (key) => heights.current.get(key),
    track,
    keepOnly,
    keepDrawn,
    presumeFar,
    kept,
    far,
  };
}
