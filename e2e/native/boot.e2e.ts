// The page's own traffic through the desktop host: with a refresh token in the secure store,
// the embedded page boots against the development server over the host's HTTP path
// (net_fetch), reaches the session state `ready` and goes online over the host's WebSocket
// path (ws_connect).
import { describe, expect, it } from "vitest";
import { invoke, waitForBridge } from "./support/host";
import { useHostAndServer } from "./support/host-and-server";
import type { Session } from "./support/webdriver";

const suite = useHostAndServer();

async function waitForSelector(session: Session, css: string, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = await session.execute("return document.querySelector(arguments[0]) !== null;", [css]);
    if (found === true) return;
    if (Date.now() > deadline) {
      const body = await session.execute("return document.body ? document.body.innerText.slice(0, 400) : '';");
      throw new Error(`${css} did not appear; the page shows: ${JSON.stringify(body)}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

describe("a stored session in the desktop host", () => {
  it("boots to ready and goes online over the host's HTTP and WebSocket paths", async () => {
    const me = suite.server.control.seedUser({ phone: "+79120000201", displayName: "Вера", username: "vera_n" });
    const { tokens } = suite.server.control.signIn(me.id);
    const apiUrl = suite.server.url.replace(/\/+$/, "");

    // The first load must have settled (signed out) before the session is stored: a boot that
    // finds no token clears what belongs to a session.
    await waitForSelector(suite.host.session, '[data-testid="auth-flow"]', 20_000);
    // The refresh token goes where the desktop page keeps it; the page is told which server
    // issued it and where that server is, then starts again.
    expect(await invoke(suite.host.session, "secure_set", { key: "refresh_token", value: tokens.refreshToken })).toEqual({
      ok: true,
      value: null,
    });
    await suite.host.session.execute(
      `localStorage.setItem("vexo.apiUrl", arguments[0]); localStorage.setItem("vexo.sessionServer", arguments[0]);`,
      [apiUrl],
    );
    await suite.host.session.execute("location.reload();");
    await waitForBridge(suite.host.session);

    await waitForSelector(suite.host.session, '[data-testid="app-shell"]', 20_000);
    await waitForSelector(suite.host.session, '[data-realtime="online"]', 20_000);
    // Still the same process, answering.
    expect(await invoke(suite.host.session, "push_supported")).toEqual({ ok: true, value: false });
  });
});
