// A signed-in desktop window without the sign-in screens, and screenshots that hold still.
import { expect } from "vitest";
import type { DevServer } from "../../../devserver/src/server";
import { invoke } from "./host";
import { until } from "./page-ui";
import type { Session } from "./webdriver";

/** Stores a session of the user in the keychain, points the page at the server and reloads. */
export async function signInHost(session: Session, server: DevServer, userId: string): Promise<void> {
  // The first load must have finished booting without a session, or it could still sign out
  // the one stored here.
  await until("the first screen", () =>
    session.execute(`return document.querySelector('[data-testid="auth-flow"], [data-testid="app-shell"]') !== null;`),
  );
  const { tokens } = server.control.signIn(userId);
  expect(await invoke(session, "secure_set", { key: "refresh_token", value: tokens.refreshToken })).toEqual({ ok: true, value: null });
  await session.execute(
    `localStorage.setItem("vexo.apiUrl", arguments[0]);
     localStorage.setItem("vexo.apiUrl.lanKept", "1");
     localStorage.setItem("vexo.sessionServer", arguments[0]);
     location.reload();`,
    [server.url],
  );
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
