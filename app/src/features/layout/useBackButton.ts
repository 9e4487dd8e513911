import { useEffect, useRef } from "react";
import { useUi } from "@/stores/ui";

/** The member of a history entry's state that holds the chat the entry was pushed for. */
export const HISTORY_KEY = "zuroDere";

function carries(state: unknown, doriId: string): boolean {
  return typeof state === "object" && state !== null && (state as Record<string, unknown>)[HISTORY_KEY] === doriId;
}

/**
 * The phone layout's back action: each open chat owns one history entry, so going back closes
 * the information panel first, then the chat. A chat closed any other way takes its entry with
 * it, so the next back action is not spent on a chat that is already gone.
 */
export function useBackButton(doriId: string | null): void {
  // The chat whose entry is on its way out; a chat opened right after it takes the entry over.
  const leaving = useRef<string | null>(null);

  useEffect(() => {
    if (doriId === null) return;
    const entry = { [HISTORY_KEY]: doriId };
    const previous = leaving.current;
    leaving.current = null;
    // Going back and pushing at once would race the asynchronous traversal against the push.
    if (previous !== null && carries(history.state, previous)) history.replaceState(entry, "");
    else history.pushState(entry, "");

    const onPopState = () => {
      const ui = useUi.getState();
      if (ui.infoOpen) {
        ui.toggleInfo(false);
        history.pushState(entry, "");
      } else {
        ui.openDori(null);
      }
    };
    window.addEventListener("popstate", onPopState);
    return () => {
      window.removeEventListener("popstate", onPopState);
      leaving.current = doriId;
      queueMicrotask(() => {
        if (leaving.current !== doriId) return;
        leaving.current = null;
        if (carries(history.state, doriId)) history.back();
      });
    };
  }, [doriId]);
}
