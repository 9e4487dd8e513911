import { useEffect, useReducer, useRef } from "react";

/**
 * How often a list that every message changes is drawn again at most (the chats, a chat's
 * history). A drawing costs the web view about a frame of the page's thread, and a queue being
 * delivered waits on that thread for each acknowledgement: drawn per message, it delivered one
 * message a frame.
 */
export const LIVE_DRAW_EVERY_MS = 100;

/**
 * The value, taken at most once per `everyMs` while it keeps changing: the first change after a
 * quiet spell is taken at once, and of the changes that follow within the spell the last is
 * taken at its end. `urgent` names changes taken at once whatever the pace.
 *
 * A list that changes with every message of a burst (a queue being delivered, a chat catching
 * up) is then drawn a few times a second instead of once per message. Each drawing is a frame
 * the web view paints on the page's thread, and a message waiting on that thread waits for it.
 * The spells are the same for every list (whole multiples of `everyMs` on the clock), so the
 * lists that one message changes are drawn again in one frame, not each in its own.
 */
export function useThrottled<T>(value: T, everyMs: number, urgent?: (next: T, taken: T) => boolean): T {
  const taken = useRef({ value, spell: Number.NEGATIVE_INFINITY });
  const [, drawAgain] = useReducer((n: number) => n + 1, 0);

  // Decided while rendering, so that a change taken at once is drawn in this very render.
  const last = taken.current;
  if (!Object.is(value, last.value)) {
    const spell = Math.floor(Date.now() / everyMs);
    if (spell > last.spell || urgent?.(value, last.value) === true) taken.current = { value, spell };
  }

  // A change held back is drawn when its spell ends; each render sets the same deadline again.
  const held = !Object.is(value, taken.current.value);
  useEffect(() => {
    if (!held) return;
    const timer = setTimeout(drawAgain, Math.max(0, (taken.current.spell + 1) * everyMs - Date.now()));
    return () => clearTimeout(timer);
  });
  return taken.current.value;
}
