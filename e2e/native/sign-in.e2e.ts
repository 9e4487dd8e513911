// A new account signs in inside the desktop host: every request of the wizard goes through the
// host's net_fetch, the session lands in the Secret Service, and the messenger's socket goes
// online through the host's WebSocket bridge.
import { describe, expect, it } from "vitest";
import { useHostAndServer } from "./support/host-and-server";
import { button, field, present, showsText, until, useServer } from "./support/page-ui";

const suite = useHostAndServer();

describe("sign-in in the desktop host", () => {
  it("creates an account with the code from the server and opens the messenger online", async () => {
    const { session } = suite.host;
    // The page talks to this run's server: the address is stored as a user would set it.
    await useServer(session, suite.server.url);
    await until("the welcome step", () => present(session, '[data-testid="auth-flow"][data-step="welcome"]'));
    await session.click(await button(session, "Начать"));
    await until("the phone step", () => present(session, '[data-step="phone"]'));
    await session.sendKeys(await field(session, "Номер телефона"), "9120000777");
    await session.click(await button(session, "Получить код"));

    await until("the code step", () => present(session, '[data-step="code"]'));
    await showsText(session, "Код выведен в лог сервера (режим разработки)");
    const code = suite.server.control.pendingCode("+79120000777");
    expect(code).toMatch(/^\d{6}$/);
    await session.sendKeys(await field(session, "Код подтверждения"), code!);

    await until("the profile step", () => present(session, '[data-step="profile"]'));
    await session.sendKeys(await field(session, "Имя"), "Нина Хост");
    await session.sendKeys(await field(session, "Имя пользователя"), "nina_host");
    await showsText(session, "Отличное имя — свободно");
    await session.click(await button(session, "Готово"));

    await until("the messenger", () => present(session, '[data-testid="app-shell"]'));
    await until("the socket online", () => present(session, '[data-realtime="online"]'));
    expect(suite.server.control.serverBugs()).toEqual([]);

    // The session is in the Secret Service: a new page load boots straight into the messenger.
    await session.execute("location.reload();");
    await until("the messenger after a reload", () => present(session, '[data-testid="app-shell"]'));
  });
});
