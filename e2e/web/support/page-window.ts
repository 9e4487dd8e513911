import type { Platform } from "../../../app/src/platform/types";

// What the test page puts on `window` for the tests to drive.
declare global {
  interface Window {
    web: Platform;
    /** Everything the socket handlers heard, in order. */
    socketLog: string[];
    harnessReady: boolean;
  }
}

export {};
