import type { DoriSummary } from "@vexo/shared";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { playOnce } from "@/ui/play-once";

// How the rows of the windowed chat list come, move and go. A row is a plain element placed by
// its transform; the browser animates it (a transition when its place changes, an animation
// when it rises in or fades out), so a row costs nothing per frame while the list scrolls and no
// animation library keeps state for every row that scrolls past.

export const MOVE_MS = 220;
// The transition's curve, the same as the animations' below.
export const MOVE_EASING = "cubic-bezier(0, 0, 0.58, 1)";

/** A chat drawn at a row of the list. */
export interface PlacedChat {
  chat: DoriSummary;
  index: number;
}

export const rowTransform = (top: number, scale = 1) => `translateY(${top}px)${scale === 1 ? "" : ` scale(${scale})`}`;

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Where the system asks for less motion, a row only fades; it does not travel or shrink. */
function frames(from: Keyframe, to: Keyframe): Keyframe[] {
  return reducedMotion() ? [{ opacity: from.opacity }, { opacity: to.opacity }] : [from, to];
}

/** A chat new to the list rises into its place. */
export function riseIn(element: HTMLElement, top: number) {
  playOnce(element, frames({ opacity: 0, transform: rowTransform(top + 12) }, { opacity: 1, transform: rowTransform(top) }), {
    duration: MOVE_MS,
    easing: MOVE_EASING,
  });
}

/** A chat that left the list fades and shrinks where it was, and stays faded until removed. */
export function fadeOut(element: HTMLElement, top: number) {
  if (typeof element.animate !== "function") return;
  const keyframes = frames({ opacity: 1, transform: rowTransform(top) }, { opacity: 0, transform: rowTransform(top, 0.96) });
  element.animate(keyframes, { duration: MOVE_MS, easing: MOVE_EASING, fill: "forwards" });
}

/**
 * The rows whose chats have just left the list (archived, filtered or searched out), kept where
 * they were drawn for the time they take to fade. A row that only scrolled out of the window is
 * still listed and goes at once. `drawn` must keep its identity while the rows stay the same.
 */
export function useLeavingRows(drawn: readonly PlacedChat[], listed: ReadonlySet<string>): PlacedChat[] {
  const previous = useRef<readonly PlacedChat[]>([]);
  const [leaving, setLeaving] = useState<readonly PlacedChat[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // Before the paint: the row that left is drawn faded in the same frame its chat went.
  useLayoutEffect(() => {
    const gone = previous.current.filter((row) => !listed.has(row.chat.id));
    previous.current = drawn;
    // No row left: the list gives way to its empty state at once, and nothing fades over it.
    if (drawn.length === 0) {
      setLeaving((current) => (current.length === 0 ? current : []));
      return;
    }
    if (gone.length === 0) return;
    const goneIds = new Set(gone.map((row) => row.chat.id));
    setLeaving((current) => [...current.filter((row) => !goneIds.has(row.chat.id)), ...gone]);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setLeaving((current) => current.filter((row) => !gone.includes(row)));
    }, MOVE_MS);
    timers.current.add(timer);
  }, [drawn, listed]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
    };
  }, []);

  // A chat that came back while it faded is drawn as a row of the list again.
  return leaving.filter((row) => !listed.has(row.chat.id));
}
