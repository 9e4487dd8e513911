// Signing out in the desktop window, where the page's requests go through the host's net_fetch:
// the user's own sign-out from the account settings ends without the revocation notice and
// without a request the server refuses, and a session ended from another device still shows it.
import { describe, expect, it } from "vitest";
import { useHostAndServer } from "./support/host-and-server";
import { button, present, showsText, until } from "./support/page-ui";
import { signInHost } from "./support/signed-in-host";
import type { ElementRef } from "./support/webdriver";

const REVOKED_NOTICE = "Сеанс завершён на другом устройстве. Войдите снова.";

const suite = useHostAndServer({ serverBugsChecked: true });

const welcome = () => until("the welcome step", () => present(suite.host.session, '[data-testid="auth-flow"][data-step="welcome"]'), 30_000);
const shownText = (text: string) => suite.host.session.execute("return document.body.innerText.includes(arguments[0]);", [text]) as Promise<boolean>;

describe("signing out in the desktop window", () => {
  it("from the account settings shows no revocation notice and sends nothing the server refuses after the logout", async () => {
    const { session } = suite.host;
    const anna = suite.server.control.seedUser({ phone: "+79135600001", displayName: "Анна", username: "anna_leaves" });
    await signInHost(session, suite.server, anna.id);
    const settings = (await session.execute('return document.querySelector(\'button[aria-label="Настройки"]\');')) as ElementRef;
    await session.click(settings);
    await session.click(await button(session, "Аккаунт"));
    await session.click(await button(session, "Выйти из аккаунта"));
    await welcome();
    // Settled: anything the sign-out set off has had its time to go out and be answered.
    await new Promise((done) => setTimeout(done, 1500));
    expect(await shownText(REVOKED_NOTICE)).toBe(false);

    const calls = suite.server.control.answeredCalls();
    const logout = calls.findIndex((c) => c.method === "POST" && c.path === "/v1/auth/logout");
    expect(calls[logout]).toMatchObject({ status: 204, withToken: true });
    const after = calls.slice(logout + 1);
    expect(after.filter((c) => c.status === 401 || c.withToken)).toEqual([]);
  });

  it("ended from another device shows the notice", async () => {
    const { session } = suite.host;
    const boris = suite.server.control.seedUser({ phone: "+79135600002", displayName: "Борис", username: "boris_ended" });
    await signInHost(session, suite.server, boris.id);
    const phone = suite.server.control.signIn(boris.id, { deviceId: "boris-phone" });
    const auth = { Authorization: `Bearer ${phone.tokens.accessToken}` };
    const { sessions } = (await (await fetch(`${suite.server.url}/v1/auth/sessions`, { headers: auth })).json()) as { sessions: { id: string; current: boolean }[] };
    const window = sessions.filter((s) => !s.current);
    expect(window).toHaveLength(1);
    expect((await fetch(`${suite.server.url}/v1/auth/sessions/${window[0]!.id}`, { method: "DELETE", headers: auth })).status).toBe(204);
    await welcome();
    await showsText(session, REVOKED_NOTICE);
  });
});
