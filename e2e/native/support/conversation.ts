// Getting a signed-in conversation on screen in a WebKitGTK window driven through
// WebKitWebDriver: the real host showing its embedded page, or WebKitGTK's own browser showing
// the conversation test page; and waiting on what the page draws.
import type { DevServer } from "../../../devserver/src/server";
import { type RunningHost, invoke, waitForBridge } from "./host";
import { WebDriverError, type Session } from "./webdriver";

/** WebKitGTK's own small browser, the same engine the host embeds. */
export const WEBKIT_BROWSER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", args: ["--automation"] };

/** The host crash a successful `net_fetch` causes until its fix lands, or null when fetching works. */
export async function hostFetchFailure(host: RunningHost, server: DevServer): Promise<string | null> {
  try {
    const answer = await invoke(host.session, "net_fetch", { request: { method: "GET", url: `${server.url}/v1/app/config` } });
    return answer.ok ? null : `net_fetch refused: ${answer.error}`;
  } catch (error) {
    if (!(error instanceof WebDriverError)) throw error;
    return "the host ends on a successful net_fetch (host/src/shell/ipc_scheme.cpp answer_for)";
  }
}

export async function until(session: Session, script: string, args: unknown[] = [], timeoutMs = 20_000): Promise<unknown> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await session.execute(script, args);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`the page never satisfied: ${script}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Points the host's page at the server, stores the user's session in its keychain and reloads. */
export async function signInHostPage(host: RunningHost, server: DevServer, refreshToken: string): Promise<void> {
  await host.session.execute(
    `const [url] = arguments;
     localStorage.setItem("vexo.apiUrl", url);
     localStorage.setItem("vexo.apiUrl.lanKept", "1");
     localStorage.setItem("vexo.sessionServer", url);`,
    [server.url],
  );
  const stored = await invoke(host.session, "secure_set", { key: "refresh_token", value: refreshToken });
  if (!stored.ok) throw new Error(`secure_set failed: ${stored.error}`);
  await host.session.execute("location.reload();");
  await waitForBridge(host.session);
  await until(host.session, `return document.querySelector('[data-testid="app-shell"][data-realtime="online"]') !== null;`);
}

/** Loads the conversation test page in WebKitGTK's browser and boots it for the user. */
export async function openHarnessPage(host: RunningHost, origin: string, server: DevServer, refreshToken: string): Promise<void> {
  await host.session.navigate(origin);
  await until(host.session, "return window.conversationReady === true;");
  await host.session.executeAsync(
    `const [config, done] = arguments;
     window.conversationPage.start(config).then(() => done(null), (error) => done(String(error)));`,
    [{ apiUrl: server.url, wsUrl: server.wsUrl, refreshToken }],
  );
  await until(host.session, `return window.conversationPage.realtime() === "online";`);
}

/** Waits until the message's row is in the document. */
export const rowShown = (session: Session, messageId: string, timeoutMs?: number) =>
  until(session, "return document.getElementById('msg-' + arguments[0]) !== null;", [messageId], timeoutMs);

export async function setTheme(session: Session, theme: "light" | "dark"): Promise<void> {
  await session.execute(
    `document.documentElement.setAttribute("data-theme", arguments[0]);
     for (const a of document.getAnimations()) {
       try { a.finish(); } catch { /* an endless animation cannot finish */ }
     }`,
    [theme],
  );
  await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
}
