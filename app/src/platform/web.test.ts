import { afterEach, describe, expect, it, vi } from "vitest";
import { checkOpenableUrl } from "./open-url-scope";
import { createWebPlatform } from "./web";
import { webDeepLinks } from "./web-deep-links";
import { webDeviceName } from "./web-device-name";

afterEach(() => {
  window.history.replaceState(null, "", "/");
  vi.unstubAllGlobals();
});

describe("browser device name", () => {
  it.each([
    [
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0",
      "Edge · Windows",
    ],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36", "Chrome · Linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14.5; rv:127.0) Gecko/20100101 Firefox/127.0", "Firefox · macOS"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15", "Safari · macOS"],
    ["Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36", "Chrome · Android"],
    ["curl/8.5.0", "Browser · Linux"],
  ])("%s is %s", (userAgent, name) => {
    expect(webDeviceName(userAgent)).toBe(name);
  });
});

describe("browser deep links", () => {
  it.each([
    { path: "/", base: "/", links: false, after: "/" },
    { path: "/c/daily", base: "/", links: true, after: "/" },
    { path: "/app/join/tok123?x=1", base: "/", links: true, after: "/" },
    { path: "/c/", base: "/", links: false, after: "/c/" },
    { path: "/c/daily/more", base: "/", links: false, after: "/c/daily/more" },
    { path: "/auth/callback?ticket=abc", base: "/", links: true, after: "/auth/callback?ticket=abc" },
    { path: "/web/auth/callback?ticket=abc", base: "/web/", links: true, after: "/web/auth/callback?ticket=abc" },
    { path: "/web/c/news", base: "/web/", links: true, after: "/web/" },
    { path: "/auth/callback", base: "/web/", links: false, after: "/auth/callback" },
  ])("$path under base $base", async ({ path, base, links, after }) => {
    window.history.replaceState(null, "", path);
    const href = window.location.href;
    const deepLinks = webDeepLinks(base);
    expect(await deepLinks.current()).toEqual(links ? [href] : []);
    expect(window.location.pathname + window.location.search).toBe(after);
  });

  it("gives a channel link once: after the reset the address holds no link", async () => {
    window.history.replaceState(null, "", "/c/daily");
    const deepLinks = webDeepLinks("/");
    expect(await deepLinks.current()).toHaveLength(1);
    expect(await deepLinks.current()).toEqual([]);
  });
});

describe("opening links", () => {
  it.each([
    ["https://vexo.example/download", "https://vexo.example/download"],
    ["http://example.org", "http://example.org/"],
    ["mailto:help@vexo.example", "mailto:help@vexo.example"],
    ["tel:+4915112345678", "tel:+4915112345678"],
    ["/relative/page", "https://page.example/relative/page"],
  ])("opens %s", (url, href) => {
    expect(checkOpenableUrl(url, "https://page.example/app")).toBe(href);
  });

  it.each(["javascript:alert(document.cookie)", "JavaScript:alert(1)", "data:text/html,<script>1</script>", "file:///etc/passwd", "blob:https://page.example/x"])(
    "refuses %s",
    (url) => {
      expect(() => checkOpenableUrl(url, "https://page.example/")).toThrow(/cannot open a URL with the scheme/);
    },
  );

  it.each([
    ["https://accounts.example.com/o/auth?state=1", true],
    ["http://127.0.0.1:3000/oauth/google/authorize", true],
    ["http://127.1.2.3/x", true],
    ["http://localhost:5173/", true],
    ["http://[::1]:3000/", true],
    ["http://accounts.example.com/", false],
    ["http://127.0.0.1.example.com/", false],
    ["http://127.0.0.1@evil.example/", false],
    ["http://192.168.1.10/", false],
    ["mailto:help@vexo.example", false],
    ["tel:+4915112345678", false],
  ])("as a sign-in page, %s opens: %s", (url, opens) => {
    const check = () => checkOpenableUrl(url, undefined, "sign-in");
    if (opens) expect(check()).toBe(new URL(url).href);
    else expect(check).toThrow(/cannot open a sign-in page/);
  });

  it("refuses text that is no URL at all", () => {
    expect(() => checkOpenableUrl("http://[bad")).toThrow("cannot open an invalid URL");
  });

  it("navigates the page itself, and never to a script address", async () => {
    const assign = vi.fn();
    vi.stubGlobal("location", { ...window.location, href: "https://page.example/", assign });
    const web = createWebPlatform();
    await web.openUrl("https://vexo.example/");
    await expect(web.openUrl("javascript:alert(1)")).rejects.toThrow("scheme javascript:");
    expect(assign.mock.calls).toEqual([["https://vexo.example/"]]);
  });
});

describe("browser platform without host facilities", () => {
  it("reports itself as the web and offers no DNS control or push", async () => {
    const web = createWebPlatform();
    expect([web.kind, web.os, web.oauthPlatform, web.vibrancy]).toEqual(["web", "web", "web", false]);
    expect(web.dns.supported).toBe(false);
    await expect(web.dns.setMode({ mode: "system" })).resolves.toBeUndefined();
    await expect(web.dns.resolve("example.org")).rejects.toThrow("DNS control is only available in the desktop app");
    expect(await web.push.supported()).toBe(false);
    expect(await web.push.register({ projectId: "p", applicationId: "a", apiKey: "k", senderId: "s" })).toBeNull();
    const stop = await web.deepLinks.listen(() => undefined);
    expect(stop()).toBeUndefined();
  });

  it.each([
    { name: "no notifications at all", notification: undefined, permission: false, request: false },
    { name: "granted notifications", notification: { permission: "granted", requestPermission: async () => "granted" }, permission: true, request: true },
    { name: "denied notifications", notification: { permission: "default", requestPermission: async () => "denied" }, permission: false, request: false },
  ])("with $name", async ({ notification, permission, request }) => {
    vi.stubGlobal("Notification", notification);
    const web = createWebPlatform();
    expect(await web.notifications.permission()).toBe(permission);
    expect(await web.notifications.request()).toBe(request);
  });

  it("shows a notification only when granted", async () => {
    const shown: unknown[] = [];
    const FakeNotification = Object.assign(
      function (this: unknown, title: string, options: NotificationOptions) {
        shown.push([title, options.body]);
      },
      { permission: "granted" },
    );
    vi.stubGlobal("Notification", FakeNotification);
    const web = createWebPlatform();
    await web.notifications.show("Анна", "Привет");
    FakeNotification.permission = "denied";
    await web.notifications.show("Борис", "Пока");
    expect(shown).toEqual([["Анна", "Привет"]]);
  });
});
