// A signed-in desktop window without the sign-in screens, and screenshots that hold still.
import type { DevServer } from "../../../devserver/src/server";
import { storeHostSession, until } from "./page-ui";
import type { Session } from "./webdriver";

/** Signs the user in through the keychain (see storeHostSession) and waits for the frame online. */
export async function signInHost(session: Session, server: DevServer, userId: string): Promise<void> {
  await storeHostSession(session, server.control.signIn(userId).tokens.refreshToken, server.url);
  await until("the frame online", () => session.execute(`return document.querySelector('[data-realtime="online"]') !== null;`), 30_000);
}

/**
 * Paints what changes from run to run the same way before a screenshot: avatar colours (drawn
 * from random record ids) and invitation links (a random token on a random port).
 */
export async function steadyForShot(session: Session): Promise<void> {
  await session.execute(`
    for (const el of document.querySelectorAll('[style*="linear-gradient(135deg"]')) el.style.background = "#7b61ff";
    for (const el of document.querySelectorAll("[data-selectable]")) {
      if (/^[^ ]+\\/join\\/[A-Za-z0-9_-]+$/.test(el.textContent)) el.textContent = "127.0.0.1/join/invitation";
    }`);
  // The window shows what was last painted: let the changes reach the screen first.
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));`);
}
