import { createContext, useContext } from "react";
import { services } from "@/lib/services";
import type { BubbleReader } from "./bubble-model";

/** What a bubble needs of the page around it: the device's encryption and the system's browser. */
export interface BubbleEnv {
  reader: BubbleReader;
  openUrl(url: string): void;
}

const EnvContext = createContext<BubbleEnv | null>(null);

/** Lets a page stand in its own encryption and link opener (tests, galleries). */
export const BubbleEnvProvider = EnvContext.Provider;

const fromServices = (): BubbleEnv => {
  const { e2ee, platform } = services();
  return {
    reader: e2ee,
    openUrl: (url) => void platform.openUrl(url).catch(() => undefined),
  };
};

export function useBubbleEnv(): BubbleEnv {
  return useContext(EnvContext) ?? fromServices();
}
