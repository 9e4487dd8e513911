import type { AppConfig } from "@vexo/shared/schemas";
import { create } from "zustand";

// The server's public configuration and where the update flow stands. Only the closed
// announcement outlives the page.

export type UpdateAction = "install" | "download" | "reload";

export type UpdateState =
  | { status: "idle" }
  | { status: "checking" }
  | { status: "none" }
  | { status: "available"; version: string; notes: string | null; action: UpdateAction; url?: string }
  | { status: "downloading"; version: string; progress: number | null }
  | { status: "ready"; version: string }
  | { status: "error"; message: string };

export interface AppState {
  config: AppConfig | null;
  update: UpdateState;
  /** The id of the announcement the user closed. */
  dismissedAnnouncement: string | null;
  setConfig(config: AppConfig): void;
  setUpdate(update: UpdateState): void;
  dismissAnnouncement(id: string): void;
}

export const DISMISSED_ANNOUNCEMENT_KEY = "vexo.announcementDismissed";

function readDismissed(): string | null {
  try {
    return localStorage.getItem(DISMISSED_ANNOUNCEMENT_KEY);
  } catch {
    return null;
  }
}

export const useApp = create<AppState>()((set) => ({
  config: null,
  update: { status: "idle" },
  dismissedAnnouncement: readDismissed(),
  setConfig: (config) => set({ config }),
  setUpdate: (update) => set({ update }),
  dismissAnnouncement: (id) => {
    try {
      localStorage.setItem(DISMISSED_ANNOUNCEMENT_KEY, id);
    } catch {
      // Storage refused it: the announcement stays closed for this page load only.
    }
    set({ dismissedAnnouncement: id });
  },
}));
