import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Locator, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect } from "vitest";
import { startDevServer, type DevServer } from "../../../devserver/src/server";
import { expectReference } from "../../kit/support/reference-image";
import { serveBuild, type StaticBuild } from "../../session/support/static-build";
import { CHROMIUM_LAUNCH } from "../../web/support/chromium";

const here = dirname(fileURLToPath(import.meta.url));
const dirs = { referenceDir: join(here, "../reference"), artifactsDir: resolve(here, "../../.artifacts/auth") };

/** The wizard's first screen in a page of its own context, so nothing is stored yet. */
export async function freshWizard(page: Page, origin: string): Promise<void> {
  await page.goto(`${origin}/`);
  await step(page, "welcome");
}

/** Waits until the wizard shows the step and its slide-in has settled. */
export async function step(page: Page, name: string): Promise<void> {
  await page.locator(`[data-testid="auth-flow"][data-step="${name}"]`).waitFor({ timeout: 15_000 });
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity));
  await page.waitForTimeout(450);
}

export async function startPhone(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Начать" }).click();
  await step(page, "phone");
}

/** Types a national number into the phone step and asks for the code. */
export async function requestCode(page: Page, national: string): Promise<void> {
  await page.getByLabel("Номер телефона").fill(national);
  await page.getByRole("button", { name: "Получить код" }).click();
}

export const codeField = (page: Page): Locator => page.getByLabel("Код подтверждения");

/**
 * The screen as a reference image, light theme; `mask` covers parts that change with time. The
 * server button is always covered: it names the development server's port, new on every run.
 */
export async function expectScreen(page: Page, name: string, mask: Locator[] = []): Promise<void> {
  const server = page.getByRole("button", { name: /^Сервер:/ });
  const shot = await page.screenshot({ animations: "disabled", caret: "hide", mask: [...mask, server] });
  await expectReference(shot, dirs.referenceDir, name, dirs.artifactsDir);
}

/** One browser; every test gets a context of its own (storage and fake clock included). */
export async function launchBrowser(): Promise<{ browser: Browser; newPage: () => Promise<Page> }> {
  const browser = await chromium.launch(CHROMIUM_LAUNCH);
  return {
    browser,
    newPage: async () => {
      const context = await browser.newContext({
        viewport: { width: 900, height: 860 },
        deviceScaleFactor: 1,
        locale: "ru-RU",
        timezoneId: "UTC",
        reducedMotion: "reduce",
      });
      return context.newPage();
    },
  };
}

export interface WizardSuite {
  server: DevServer;
  /** The page as built for that server, served on loopback. */
  build: StaticBuild;
  browser: Awaited<ReturnType<typeof launchBrowser>>;
  /** This test's page, in a context of its own. */
  page: Page;
}

/**
 * A file's fixtures: one development server, one build of the page and one browser; before each
 * test the server's switches are reset and a fresh page opened, and after it the server must not
 * have broken its own schemas.
 */
export function wizardSuite(): WizardSuite {
  const suite = {} as WizardSuite;
  beforeAll(async () => {
    suite.server = await startDevServer({ port: 0, testMode: true });
    suite.build = await serveBuild(suite.server.url);
    suite.browser = await launchBrowser();
  });
  afterAll(async () => {
    await suite.browser?.browser.close();
    await suite.build?.close();
    await suite.server?.close();
  });
  beforeEach(async () => {
    suite.server.control.clearSwitches();
    suite.server.control.setOtpDelivery({ sms: true, telegram: false, mode: "console" });
    suite.page = await suite.browser.newPage();
    return async () => {
      await suite.page.context().close();
      expect(suite.server.control.serverBugs()).toEqual([]);
    };
  });
  return suite;
}
