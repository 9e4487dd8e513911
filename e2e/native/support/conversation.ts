// Getting a signed-in conversation on screen in the desktop host driven through WebKitWebDriver,
// and waiting on what the page draws.
import type { DevServer } from "../../../devserver/src/server";
import { type RunningHost, invoke, waitForBridge } from "./host";
import type { Session } from "./webdriver";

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
  // The first start must have finished: a token found while the page still uses its built-in
  // server belongs to another server and is deleted.
  await until(host.session, `return document.querySelector('[data-testid="auth-flow"]') !== null;`);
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
