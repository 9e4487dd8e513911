// Deep links in the desktop window: a zurodere: link handed to a second launch reaches the
// running window, whose page opens the chat's join preview in the application frame.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { type RunningHost, collectDeepLinks, hostBinary, launchAgain, launchHost, receivedDeepLinks, waitForBridge } from "./support/host";
import { storeHostSession, until } from "./support/page-ui";
import { hostPids } from "./support/processes";

let server: DevServer;
let host: RunningHost | undefined;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
});

afterAll(async () => {
  await host?.stop();
  await server?.close();
});

describe("a deep link handed to the running window", () => {
  it("opens the invitation's preview in the application frame and once only", async () => {
    const anna = server.control.seedUser({ phone: "+79135500001", displayName: "Анна", username: "anna_link" });
    const boris = server.control.seedUser({ phone: "+79135500002", displayName: "Борис", username: "boris_link" });
    const group = server.control.seedChat({ type: "group", ownerId: boris.id, title: "Клуб по ссылке" }).id;
    const token = server.control.signIn(boris.id).tokens.accessToken;
    const details = (await (await fetch(`${server.url}/v1/chats/${group}`, { headers: { Authorization: `Bearer ${token}` } })).json()) as { inviteLink: string };
    const invite = new URL(details.inviteLink).pathname.split("/").at(-1)!;
    const link = `zurodere://join/${invite}`;

    host = await launchHost();
    await waitForBridge(host.session);
    const session = host.session;
    await storeHostSession(session, server.control.signIn(anna.id).tokens.refreshToken, server.url);
    await until("the application frame", () => session.execute(`return document.querySelector('[data-testid="app-shell"]') !== null;`) as Promise<boolean>, 30_000);
    expect(await launchAgain(host, hostBinary(), [link])).toBe(0);
    const previewTitle = () =>
      session.execute(`return document.querySelector('[data-preview="invite:${invite}"] h3')?.textContent ?? null;`) as Promise<string | null>;
    expect(await until("the preview in the frame", previewTitle, 30_000)).toBe("Клуб по ссылке");

    // The same link reported again by a later launch opens nothing new.
    await session.execute(`document.querySelector('[data-preview] [aria-label="Закрыть"]').click();`);
    await until("the preview closed", async () => (await previewTitle()) === null);
    await collectDeepLinks(session);
    expect(await launchAgain(host, hostBinary(), [link])).toBe(0);
    expect(JSON.stringify(await receivedDeepLinks(session))).toContain(link);
    expect(await previewTitle()).toBeNull();
    expect(hostPids(hostBinary(), host.runtimeDir)).toHaveLength(1);
  });
});
