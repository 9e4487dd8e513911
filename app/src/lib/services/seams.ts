import type { AppConfig } from "@vexo/shared";
import type { CallEvent } from "@/events";
import { useUi } from "@/stores/ui";

// What the composition root needs of the view store and of the services that join it later: the
// call engine and the tones. The stand-ins keep the signed-in flows whole until those land; each
// is handed in through `ServicesOptions`, as is the update flow's `applyAppConfig` (the real one
// unless a test hands in its own).

/** The view store's part the event side reads: which chat is open. */
export interface ViewSeam {
  activeDoriId(): string | null;
  /** Closes the open conversation. */
  closeDori(): void;
  /** Back to the initial view (local sign-out). */
  reset(): void;
}

/** The call engine's part the composition root drives. */
export interface CallsSeam {
  handleCallEvent(event: CallEvent): void;
  /** Reloads the calls state from the server; runs on every return to online. */
  refreshCalls(): Promise<void>;
  /** Leaves any call and forgets the calls state (local sign-out). */
  resetCalls(): Promise<void>;
}

/** The view store as the event side sees it. */
export const uiView = (): ViewSeam => ({
  activeDoriId: () => useUi.getState().activeDoriId,
  closeDori: () => useUi.getState().openDori(null),
  reset: () => useUi.getState().reset(),
});

export const noCalls = (): CallsSeam => ({
  handleCallEvent: () => {},
  refreshCalls: async () => {},
  resetCalls: async () => {},
});

export type ApplyAppConfig = (config: AppConfig) => void;
export type PlayTone = (tone: "message") => void;
