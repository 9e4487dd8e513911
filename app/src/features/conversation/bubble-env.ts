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

// One environment per set of services, not a new one for every bubble drawn.
const built = new WeakMap<object, BubbleEnv>();

const fromServices = (): BubbleEnv => {
  const current = services();
  let env = built.get(current);
  if (env === undefined) {
    const { e2ee, platform } = current;
    env = { reader: e2ee, openUrl: (url) => void platform.openUrl(url).catch(() => undefined) };
    built.set(current, env);
  }
  return env;
};

export function useBubbleEnv(): BubbleEnv {
  return useContext(EnvContext) ?? fromServices();
}
