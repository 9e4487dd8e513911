import { bridgePresent } from "./ipc";
import type { Platform } from "./types";

export type * from "./types";

/** True inside the desktop window: the shell's script bridge is on the page. */
export const isNative: boolean = bridgePresent();

let chosen: Platform | undefined;

/**
 * Chooses the platform once, before anything else runs. The two implementations load on demand,
 * so each build carries only the one it uses at start.
 */
export async function initPlatform(override?: Platform): Promise<Platform> {
  if (override) {
    chosen = override;
  } else if (isNative) {
    const { createNativePlatform } = await import("./native");
    chosen = createNativePlatform();
  } else {
    const { createWebPlatform } = await import("./web");
    chosen = createWebPlatform();
  }
  return chosen;
}

export function platform(): Platform {
  if (!chosen) throw new Error("platform is not initialised");
  return chosen;
}
