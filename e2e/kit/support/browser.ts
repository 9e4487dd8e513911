import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

export interface KitBrowser {
  context: BrowserContext;
  newPage: (options?: { width?: number; height?: number; reducedMotion?: boolean }) => Promise<Page>;
  close: () => Promise<void>;
}

/** Debian's Chromium with a fresh profile and nothing that reaches the network on its own. */
export async function launchChromium(): Promise<KitBrowser> {
  const profile = await mkdtemp(join(tmpdir(), "vexo-kit-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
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
    viewport: { width: 1280, height: 900 },
    deviceScaleFactor: 1,
    locale: "ru-RU",
    timezoneId: "UTC",
  });
  return {
    context,
    newPage: async ({ width = 1280, height = 900, reducedMotion = false } = {}) => {
      const page = await context.newPage();
      await page.setViewportSize({ width, height });
      if (reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
      return page;
    },
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
