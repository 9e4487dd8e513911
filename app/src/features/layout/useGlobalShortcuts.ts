import { useEffect } from "react";
import { useRealtime } from "@/stores/realtime";
import { useUi } from "@/stores/ui";

/** How often expired typing marks are dropped, so indicators vanish without new events. */
export const TYPING_PRUNE_MS = 1000;

const DIALOG = '[role="dialog"], [role="alertdialog"]';

/**
 * An Escape that something else already answered: a dialog, menu or popover closes itself on
 * Escape and marks the event handled, and the key pressed inside any dialog belongs to it. By the
 * time the event reaches the window a dialog may already have closed itself and updated the view
 * store, so the store alone cannot tell.
 */
function escapeTaken(event: KeyboardEvent): boolean {
  if (event.defaultPrevented) return true;
  return event.target instanceof Element && event.target.closest(DIALOG) !== null;
}

function onKeyDown(event: KeyboardEvent): void {
  const ui = useUi.getState();
  const command = event.ctrlKey || event.metaKey;
  if (command && event.key === ",") {
    event.preventDefault();
    ui.openSettings();
    return;
  }
  if (command && (event.key === "n" || event.key === "N")) {
    event.preventDefault();
    ui.openNewDori("direct");
    return;
  }
  if (event.key !== "Escape" || escapeTaken(event)) return;
  if (!ui.settingsOpen && !ui.newDoriOpen && ui.infoOpen) ui.toggleInfo(false);
}

/** The frame's keyboard shortcuts and the typing-mark sweep, for as long as the frame is shown. */
export function useGlobalShortcuts(): void {
  useEffect(() => {
    window.addEventListener("keydown", onKeyDown);
    const sweep = setInterval(() => useRealtime.getState().pruneTyping(), TYPING_PRUNE_MS);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      clearInterval(sweep);
    };
  }, []);
}
