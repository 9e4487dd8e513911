// Getting a signed-in conversation on screen in the desktop host driven through WebKitWebDriver,
// and waiting on what the page draws.
import type { DevServer } from "../../../devserver/src/server";
import { type RunningHost, waitForBridge } from "./host";
import { storeHostSession } from "./page-ui";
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

/** Signs the host's page in with the user's refresh token and waits for the frame online. */
export async function signInHostPage(host: RunningHost, server: DevServer, refreshToken: string): Promise<void> {
  await storeHostSession(host.session, refreshToken, server.url);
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

/** Opens the chat of that title from the chat list and waits for its composer. */
export const openChatFromList = (session: Session, title: string) =>
  until(
    session,
    `const b = [...document.querySelectorAll('[aria-label="Список чатов"] button')].find((b) => b.textContent.includes(arguments[0]));
     b?.click();
     return !!b && document.querySelector('[data-testid="composer-files"]') !== null;`,
    [title],
  );
