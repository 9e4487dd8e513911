import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type LaunchOptions } from "playwright-core";

export interface Chromium {
  context: BrowserContext;
  close: () => Promise<void>;
}

/** Debian's Chromium, headless, with nothing that reaches the network on its own. */
export const CHROMIUM_LAUNCH = {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
} satisfies LaunchOptions;

/** That Chromium with a fresh profile. */
export async function launchChromium(
  contextOptions: Omit<Parameters<typeof chromium.launchPersistentContext>[1], keyof LaunchOptions> = {},
): Promise<Chromium> {
  const profile = await mkdtemp(join(tmpdir(), "vexo-chromium-"));
  const context = await chromium.launchPersistentContext(profile, { ...contextOptions, ...CHROMIUM_LAUNCH });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
