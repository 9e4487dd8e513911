// Finding the page's controls through WebDriver the way a user sees them: by their texts.
import { invoke } from "./host";
import type { ElementRef, Session } from "./webdriver";

export async function until<T>(what: string, probe: () => Promise<T | null | undefined | false> | T | null | undefined | false, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 150));
  }
}

export const present = (session: Session, css: string) =>
  session.execute("return document.querySelector(arguments[0]) !== null;", [css]) as Promise<boolean>;

/** The enabled button whose text is exactly `text`, once there is one. */
export function button(session: Session, text: string): Promise<ElementRef> {
  return until(`the button "${text}"`, async () => {
    const found = await session.execute(
      "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null;",
      [text],
    );
    return found as ElementRef | null;
  });
}

/** The input labelled `label` (by its label element or its accessible name), once there is one. */
export function field(session: Session, label: string): Promise<ElementRef> {
  return until(`the field "${label}"`, async () => {
    const found = await session.execute(
      `const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === arguments[0]);
       return (label && document.getElementById(label.htmlFor)) ?? document.querySelector('input[aria-label="' + arguments[0] + '"]');`,
      [label],
    );
    return found as ElementRef | null;
  });
}

export const showsText = (session: Session, text: string) =>
  until(`the text "${text}"`, () => session.execute("return document.body.innerText.includes(arguments[0]);", [text]) as Promise<boolean>);

/** Points the page at a server as a user would set its address, and loads it again. */
export async function useServer(session: Session, url: string): Promise<void> {
  await session.execute(
    "localStorage.setItem('vexo.apiUrl', arguments[0]); localStorage.setItem('vexo.apiUrl.lanKept', '1'); location.reload();",
    [url],
  );
}

/**
 * Signs the page in as the user these tokens belong to: the refresh token in the host's secure
 * store, the session's server recorded, then the page loads again pointed at that server.
 */
export async function storeHostSession(session: Session, refreshToken: string, apiUrl: string): Promise<void> {
  // The first load must have settled first: its boot clears a session it finds half-stored.
  await until("the first load settled", () => present(session, '[data-testid="auth-flow"], [data-testid="app-shell"]'));
  const stored = await invoke(session, "secure_set", { key: "refresh_token", value: refreshToken });
  if (!stored.ok) throw new Error(`the secure store refused the session: ${JSON.stringify(stored)}`);
  await session.execute("localStorage.setItem('vexo.sessionServer', arguments[0]);", [apiUrl]);
  await useServer(session, apiUrl);
}
