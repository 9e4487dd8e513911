import type { BrowserContext, Page } from "playwright-core";
import { launchChromium as launchSharedChromium } from "../../web/support/chromium";

export interface KitBrowser {
  context: BrowserContext;
  newPage: (options?: { width?: number; height?: number; reducedMotion?: boolean }) => Promise<Page>;
  close: () => Promise<void>;
}

/** The shared Chromium launch, fixed to the locale, zone and scale the reference images use. */
export async function launchChromium(extraArgs: readonly string[] = []): Promise<KitBrowser> {
  const { context, close } = await launchSharedChromium(
    {
      viewport: { width: 1280, height: 900 },
      deviceScaleFactor: 1,
      locale: "ru-RU",
      timezoneId: "UTC",
    },
    extraArgs,
  );
  return {
    context,
    newPage: async ({ width = 1280, height = 900, reducedMotion = false } = {}) => {
      const page = await context.newPage();
      await page.setViewportSize({ width, height });
      if (reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
      return page;
    },
    close,
  };
}
