import { useCallback, useEffect, useRef, useState } from "react";

/** What a player plays: a name to save it under, and how to get its blob URL. */
export interface PlayerSource {
  name: string;
  load: () => Promise<string>;
}

export type LoadState = "idle" | "loading" | "error";

/**
 * A player's blob URL: loaded when the player is shown when `eager`, else on the first `ensure`.
 * A loaded URL is kept; a failed load is tried again on the next `ensure`. Results arriving
 * after the player is gone are dropped.
 */
export function usePlayerSource(source: PlayerSource, eager: boolean) {
  const [url, setUrl] = useState<string | null>(null);
  const [state, setState] = useState<LoadState>("idle");
  const alive = useRef(true);
  const pending = useRef<Promise<string | null> | null>(null);
  const loaded = useRef<string | null>(null);
  const load = useRef(source.load);
  load.current = source.load;

  const ensure = useCallback((): Promise<string | null> => {
    if (loaded.current) return Promise.resolve(loaded.current);
    if (pending.current) return pending.current;
    setState("loading");
    const run = load.current().then(
      (next) => {
        pending.current = null;
        if (!alive.current) return null;
        loaded.current = next;
        setUrl(next);
        setState("idle");
        return next;
      },
      () => {
        pending.current = null;
        if (alive.current) setState("error");
        return null;
      },
    );
    pending.current = run;
    return run;
  }, []);

  useEffect(() => {
    alive.current = true;
    if (eager) void ensure();
    return () => {
      alive.current = false;
    };
  }, [eager, ensure]);

  return { url, state, ensure };
}
