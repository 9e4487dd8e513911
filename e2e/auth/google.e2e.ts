// Google sign-in in the browser build: the development server plays the provider, its consent
// page sends the browser back to the page's /auth/callback with a ticket, and the page exchanges
// it with the verifier it kept in the tab.
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { DevServer } from "../../devserver/src/server";
import type { StaticBuild } from "../session/support/static-build";
import { startHarness, type HarnessServer } from "../web/support/harness-server";
import { codeField, freshWizard, step, wizardSuite } from "./support/wizard";

const suite = wizardSuite();
let server: DevServer;
let build: StaticBuild;
let page: Page;
beforeEach(() => void ({ server, build, page } = suite));

const googleButton = (p: Page) => p.getByRole("button", { name: "Войти через Google" });

describe("signing in with Google", () => {
  it("comes back signed in, and the address bar leaves the callback", async () => {
    const me = server.control.seedUser({ phone: "+79120001001", displayName: "Гоша", username: "gosha_google" });
    server.control.setGoogleAccount("google-gosha");
    server.control.linkGoogle(me.id);
    await freshWizard(page, build.origin);

    const back = page.waitForURL((url) => url.pathname === "/auth/callback");
    await googleButton(page).click();
    await back;
    const callback = page.url();
    expect(new URL(callback).searchParams.get("ticket")).toMatch(/^vxg_/);
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
    await page.getByText("Вход выполнен").waitFor();
    await expect.poll(() => new URL(page.url()).pathname).toBe("/");
    expect(await page.evaluate(() => sessionStorage.getItem("vexo.oauth.verifier"))).toBeNull();

    // The callback opened again finds no pending sign-in, and asks the server nothing.
    const exchanges: string[] = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/oauth/google/exchange")) exchanges.push(request.url());
    });
    await page.goto(callback);
    await page.getByText("Сессия входа через Google устарела. Попробуйте ещё раз").waitFor({ timeout: 15_000 });
    expect(exchanges).toEqual([]);
  });

  it("asks for the second step of an account that has one", async () => {
    const me = server.control.seedUser({ phone: "+79120001002", displayName: "Дина", username: "dina_google" });
    server.control.setGoogleAccount("google-dina");
    server.control.linkGoogle(me.id);
    server.control.setTwoFactor(me.id, true);
    await freshWizard(page, build.origin);
    await googleButton(page).click();
    await step(page, "twofactor");
    expect(await page.locator("[data-testid=auth-progress] [data-step]").count()).toBe(4);
    await codeField(page).fill(server.control.twoFactorCode(me.id));
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
  });

  it("says when the Google account belongs to no one", async () => {
    server.control.setGoogleAccount("google-nobody");
    await freshWizard(page, build.origin);
    await googleButton(page).click();
    await page.getByText("Этот Google-аккаунт не привязан. Войдите по номеру и привяжите его в настройках").waitFor({ timeout: 15_000 });
    await step(page, "welcome");
  });

  it("shows the start's refusal under the button and stops its spinner", async () => {
    server.control.failNext("auth.googleStart", { kind: "status", status: 503, code: "oauth_failed", message: "Google is not configured" });
    await freshWizard(page, build.origin);
    await googleButton(page).click();
    await page.getByText("Google is not configured").waitFor();
    expect(await googleButton(page).isEnabled()).toBe(true);
  });
});

describe("linking Google to a signed-in account", () => {
  let harness: HarnessServer;

  beforeAll(async () => {
    process.env.VITE_VEXO_API_URL = suite.server.url;
    harness = await startHarness(fileURLToPath(new URL("./link-page", import.meta.url)), "auth-link-page", {
      define: { __VEXO_APP_VERSION__: JSON.stringify("0.3.0") },
    });
  });

  afterAll(async () => {
    await harness?.close();
  });

  it("links, and the account then signs in with Google", async () => {
    server.control.setGoogleAccount("google-link");
    const me = server.control.seedUser({ phone: "+79120001003", displayName: "Лиза", username: "liza_link" });
    // Signed in by code, as the wizard would.
    await page.goto(`${harness.origin}/`);
    await page.getByRole("button", { name: "Начать" }).click();
    await page.getByLabel("Номер телефона").fill("9120001003");
    await page.getByRole("button", { name: "Получить код" }).click();
    await page.getByText("Введите код").waitFor();
    await codeField(page).fill(server.control.pendingCode(me.phone)!);
    // This page carries no style sheet: the frame is there, though it has no height.
    await page.locator('[data-testid="app-shell"]').waitFor({ state: "attached", timeout: 15_000 });

    const back = page.waitForURL((url) => url.pathname === "/auth/callback");
    await page.evaluate(() => void window.startGoogleLink());
    await back;
    await page.getByText("Google-аккаунт привязан").waitFor({ timeout: 15_000 });
    await page.locator('[data-testid="app-shell"]').waitFor({ state: "attached" });

    // Signed out (another tab's session ended), the same Google account now signs this one in.
    const other = await suite.browser.newPage();
    await freshWizard(other, build.origin);
    await googleButton(other).click();
    await other.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
    await other.context().close();
    // The harness page is compiled on first request, which is slow on a loaded machine.
  }, 180_000);
});
