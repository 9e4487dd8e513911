// Google sign-in in the desktop host: the page asks the server for the consent page, the host's
// opener hands it to the system (a stand-in browser here, which only writes it down), and the
// provider's answer comes back as a zurodere://auth deep link through a second launch of the
// host, handed over to the running one.
import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { installFakeBrowser, type FakeBrowser } from "./support/fake-browser";
import { type RunningHost, hostBinary, invoke, launchHost, waitForBridge } from "./support/host";
import { button, present, showsText, until, useServer } from "./support/page-ui";


let server: DevServer;
let host: RunningHost;
let browser: FakeBrowser;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  host = await launchHost({ prepare: (home) => (browser = installFakeBrowser(home)) });
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
  await server?.close();
});

describe("the host's opener for a sign-in page", () => {
  it.each([
    "file:///etc/passwd",
    "http://accounts.example.com/o/auth",
    "mailto:someone@example.com",
    "zurodere://auth?ticket=x",
  ])("refuses %s", async (url) => {
    expect(await invoke(host.session, "plugin:opener|open_url", { url, purpose: "sign-in" })).toEqual({
      ok: false,
      error: `the opener may not open this url: ${url}`,
    });
  });

  it("hands web addresses to the system's browser, ordinary links included", async () => {
    const before = browser.opened().length;
    for (const [url, purpose] of [
      ["https://accounts.example.com/o/auth?state=1", "sign-in"],
      ["http://127.0.0.1:9/oauth/google/authorize?state=2", "sign-in"],
      ["http://example.com/plain-link", undefined],
    ] as const) {
      expect(await invoke(host.session, "plugin:opener|open_url", purpose ? { url, purpose } : { url })).toEqual({ ok: true, value: null });
    }
    expect(await until("three opened addresses", () => browser.opened().length >= before + 3 && browser.opened().slice(before))).toEqual([
      "https://accounts.example.com/o/auth?state=1",
      "http://127.0.0.1:9/oauth/google/authorize?state=2",
      "http://example.com/plain-link",
    ]);
  });
});

describe("Google sign-in in the desktop host", () => {
  it("opens the consent page and signs in when the deep link comes back", async () => {
    const { session } = host;
    const me = server.control.seedUser({ phone: "+79120002001", displayName: "Хост", username: "host_google" });
    server.control.setGoogleAccount("google-host");
    server.control.linkGoogle(me.id);
    await useServer(session, server.url);
    await until("the welcome step", () => present(session, '[data-testid="auth-flow"][data-step="welcome"]'));
    const before = browser.opened().length;
    await session.click(await button(session, "Войти через Google"));

    const authUrl = await until("the consent page handed to the browser", () => browser.opened()[before]);
    expect(new URL(authUrl).origin + new URL(authUrl).pathname).toBe(`${server.url}/oauth/google/authorize`);
    // What the browser would do there: follow the provider back to the app's own scheme.
    const consent = await fetch(authUrl, { redirect: "manual" });
    const link = consent.headers.get("location")!;
    expect(link).toMatch(/^zurodere:\/\/auth\?ticket=vxg_/);

    const second = spawn(hostBinary(), [link], { env: host.env, stdio: "ignore" });
    expect(await new Promise((done) => second.once("exit", done))).toBe(0);
    await until("the messenger", () => present(session, '[data-testid="app-shell"]'));
    await showsText(session, "Вход выполнен");
    expect(server.control.serverBugs()).toEqual([]);
  });
});
